// Filters the measurements of channel and encoder for the one protection method that is selected.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/peak_history.h"
#include "video_coding/send/exp_filter.h"
#include "video_coding/send/protection_method.h"

namespace kavrel::video {

class LossProtectionLogic {
 public:
  LossProtectionLogic() { Reset(); }

  /// Forgets the loss history and the selected method.
  void Reset();

  /// Replaces the selected method. False when it already has this type.
  bool SelectMethod(ProtectionType type);
  /// Deselects the method if it has this type. False when none is selected.
  bool RemoveMethod(ProtectionType type);
  /// Lets the selected method compute from the current measurements. False when there is none.
  bool UpdateMethod();
  const ProtectionMethod* SelectedMethod() const { return _method.get(); }
  /// kbit/s.
  float ProtectionCost() const { return _method ? _method->RequiredBitRate() : 0; }

  /// Loss is in 1/255.
  void RecordLoss(uint8_t loss);
  /// FEC alone has no second chance, so it plans for the worst second of the last 30; the other
  /// methods plan for the average.
  uint8_t FilteredLoss() const;
  void RecordPacketsPerFrame(float packets) { _packetsPerDeltaFrame.Add(packets); }
  void RecordPacketsPerKeyFrame(float packets) { _packetsPerKeyFrame.Add(packets); }

  void SetBitRate(float bitRateKbit) { _parameters.bitRateKbit = bitRateKbit; }
  void SetRtt(uint32_t rttMs) { _parameters.rttMs = rttMs; }
  void SetFrameRate(float frameRate) { _parameters.frameRate = frameRate; }
  void SetLossProbability(uint8_t loss) {
    _parameters.lossProbability = static_cast<float>(loss) / 255;
  }
  void SetFrameSize(uint16_t width, uint16_t height) {
    _parameters.width = width;
    _parameters.height = height;
  }

 private:
  /// An average that forgets by the time elapsed, with a time constant of 10 s.
  struct TimedAverage {
    static constexpr float kAlphaPerMs = 0.9999F;

    ExpFilter filter{kAlphaPerMs};
    int64_t lastUpdateMs = 0;

    void Add(float sample);
  };

  std::unique_ptr<ProtectionMethod> _method;
  ProtectionParameters _parameters;
  TimedAverage _loss;
  PeakHistory _lossPeaks{30};
  TimedAverage _packetsPerDeltaFrame;
  TimedAverage _packetsPerKeyFrame;
};

}  // namespace kavrel::video
