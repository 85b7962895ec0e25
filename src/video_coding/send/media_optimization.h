// Send-side rate control: which frames to drop, what loss protection costs, and when to ask for a
// smaller picture or a lower frame rate.
#pragma once

#include <cstdint>

#include "platform/trace.h"
#include "video_coding/send/content_metrics_processing.h"
#include "video_coding/send/frame_dropper.h"
#include "video_coding/send/loss_protection_logic.h"
#include "video_coding/send/quality_mode_select.h"
#include "video_coding/send/rate_meters.h"
#include "video_coding/video_callbacks.h"

namespace kavrel::video {

/// Used under the module's send lock only.
class MediaOptimization {
 public:
  explicit MediaOptimization(int32_t id);

  /// Forgets the encoder, all measurements and the protection method. The callbacks stay.
  void Reset();
  void ConfigureEncoder(const VideoCodec& settings);
  /// Returns the kbit/s that remain for the encoder. Loss is in 1/255.
  uint32_t ApplyChannelParameters(uint32_t bitRateKbit, uint8_t fractionLost, uint32_t rttMs);

  void RecordIncomingFrame();
  bool ShouldDropFrame();
  /// Null switches quality-mode selection off.
  void TakeContentMetrics(const ContentMetrics* metrics);
  void RecordEncodedFrame(uint32_t length, FrameType frameType);

  uint32_t IncomingFrameRate();
  /// The incoming rate less the frames being dropped.
  float ActualSendFrameRate();
  /// kbit/s.
  float AverageSendBitRate();
  FrameCount SentFrameCount() const { return _frameCount; }

  void SetMaxPayloadSize(uint32_t bytes) { _maxPayloadBytes = bytes; }
  void SetProtectionCallback(VideoProtectionCallback* callback) { _protectionCallback = callback; }
  /// Null switches quality-mode selection off.
  void SetQualityModeCallback(VideoQMSettingsCallback* callback) {
    _qualityModeCallback = callback;
  }
  void EnableFrameDropper(bool enable) { _dropper.Enable(enable); }
  void EnableProtection(ProtectionType type, bool enable);

 private:
  uint32_t UpdateProtection(uint32_t bitRateKbit, uint8_t fractionLost, uint32_t rttMs);
  void SelectQualityMode();
  void ApplyQualityMode(const QualityModeDecision& decision, const ContentMetrics& content);

  const int32_t _id;
  uint16_t _width = 0;
  uint16_t _height = 0;
  uint32_t _maxPayloadBytes = 1460;
  FrameRateMeter _incomingFrames;
  BitRateMeter _sentBits;
  FrameCount _frameCount;
  FrameDropper _dropper;
  LossProtectionLogic _protection;
  VideoProtectionCallback* _protectionCallback = nullptr;

  ContentMetricsProcessing _content;
  QualityModeSelect _qualityMode;
  VideoQMSettingsCallback* _qualityModeCallback = nullptr;
  int64_t _observingSinceMs = 0;  // the last selection or change of the encoder
};

}  // namespace kavrel::video
