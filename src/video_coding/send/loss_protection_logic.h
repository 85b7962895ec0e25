// Keeps the selected protection method and the filtered measurements that it computes from.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/history.h"
#include "video_coding/send/exp_filter.h"
#include "video_coding/send/protection_method.h"

namespace kavrel::video {

class LossProtectionLogic {
 public:
  LossProtectionLogic() { Reset(); }

  /// Forgets the method and the loss.
  void Reset();

  /// False if that method is already selected.
  bool SelectMethod(ProtectionType type);
  /// Leaves a method of another type in place.
  void RemoveMethod(ProtectionType type);
  /// Has the selected method, if any, compute its settings anew.
  void UpdateMethod();
  const ProtectionMethod* SelectedMethod() const { return _method.get(); }
  /// In kbit/s.
  float ProtectionCost() const { return _method ? _method->Settings().requiredBitRateKbit : 0; }

  /// Losses are in 1/255.
  void RecordLoss(uint8_t loss);
  /// FEC alone has no second chance, so it gets the worst recent loss; the others get the average.
  uint8_t FilteredLoss() const;
  void RecordPacketsPerFrame(float packets) { _packetsPerFrame.Add(packets); }
  void RecordPacketsPerKeyFrame(float packets) { _packetsPerKeyFrame.Add(packets); }

  void SetLoss(uint8_t loss) { _parameters.lossProbability = static_cast<float>(loss) / 255; }
  void SetBitRate(float bitRateKbit) { _parameters.bitRateKbit = bitRateKbit; }
  void SetRtt(uint32_t rttMs) { _parameters.rttMs = rttMs; }
  void SetFrameRate(float frameRate) { _parameters.frameRate = frameRate; }
  void SetContent(const std::optional<ContentMetrics>& content) { _parameters.content = content; }
  void SetFrameSize(uint16_t width, uint16_t height);

 private:
  /// An average over about the last ten seconds, however often samples come.
  struct TimeAverage {
    static constexpr float kAlphaPerMs = 0.9999f;

    void Add(float sample);

    ExpFilter filter{kAlphaPerMs};
    int64_t lastMs = 0;
  };

  std::unique_ptr<ProtectionMethod> _method;
  ProtectionParameters _parameters;
  TimeAverage _averageLoss;
  RecentMaximum<30> _worstLoss;
  TimeAverage _packetsPerFrame;
  TimeAverage _packetsPerKeyFrame;
};

}  // namespace kavrel::video
