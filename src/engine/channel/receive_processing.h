// Noise suppression, gain control and voice-activity reports for the audio a channel receives.
#pragma once

#include <atomic>

#include "engine/channel/channel_core.h"
#include "engine/processing_controls.h"

namespace kavrel::engine {

/// The two per-frame calls come from the playout thread, the rest from API threads.
class ReceiveProcessing : private ChannelPart {
 public:
  ReceiveProcessing(const ChannelLog& log, int channelId, AudioCodingModule& acm,
                    AudioProcessing& rxAudioProcessing)
      : ChannelPart(log), _channelId(channelId), _acm(acm), _rxAudioProcessing(rxAudioProcessing) {}

  /// Sets the module up with everything off. A refused step is only a warning.
  void Configure();

  void UpdateRxVadDetection(const AudioFrame& frame);
  /// Does nothing while everything is off.
  void ApmProcessRx(AudioFrame& frame);

  ProcessingControls Controls() {
    return {ProcessingControls::Side::kReceive, _rxAudioProcessing, _trace, _statistics};
  }
  [[nodiscard]] int RegisterRxVadObserver(OrvRxVadObserver& observer);
  [[nodiscard]] int DeRegisterRxVadObserver();

 private:
  static constexpr int kNothingReported = -1;

  const int _channelId;
  AudioCodingModule& _acm;  ///< Its voice detector marks the frames.
  AudioProcessing& _rxAudioProcessing;
  CallbackSlot<OrvRxVadObserver> _rxVadObserver;
  std::atomic<int> _lastRxVadDecision = kNothingReported;
};

}  // namespace kavrel::engine
