// The send side's rate control: it measures what goes into and comes out of the encoder, drops
// frames, shares the bandwidth between media and loss protection, and picks the quality mode.
#pragma once

#include <cstdint>

#include "platform/callback_slot.h"
#include "platform/trace.h"
#include "video_coding/send/content_metrics_processing.h"
#include "video_coding/send/frame_dropper.h"
#include "video_coding/send/loss_protection_logic.h"
#include "video_coding/send/quality_mode_select.h"
#include "video_coding/send/rate_meters.h"
#include "video_coding/video_coding_callbacks.h"

namespace kavrel::video {

/// Used under the module's send lock only. The application's two callbacks sit in slots all the
/// same, as every module's do; the send lock comes before their locks.
class MediaOptimization {
 public:
  explicit MediaOptimization(int32_t moduleId)
      : _trace(kTraceVideoCoding, moduleId), _dropper(TraceId(moduleId, 0)) {}

  void ConfigureEncoder(const VideoCodec& settings);
  void Reset();

  void SetMaxPayloadSize(uint32_t bytes) { _maxPayloadSize = bytes; }
  void SetProtectionCallback(VideoProtectionCallback* callback) {
    _protectionCallback.Set(callback);
  }
  /// Null switches quality-mode selection off.
  void SetQualityModeCallback(VideoQMSettingsCallback* callback) { _qualityCallback.Set(callback); }
  void EnableFrameDropper(bool enable) { _dropper.Enable(enable); }
  void EnableProtection(ProtectionType type, bool enable);

  /// Returns the encoder's share of the bit rate. `fractionLost` is in 1/255.
  uint32_t ApplyChannelParameters(uint32_t bitRateKbit, uint8_t fractionLost, uint32_t rttMs);

  // For each frame, in this order.
  void RecordIncomingFrame();
  bool ShouldDropFrame();
  /// Null switches quality-mode selection off.
  void TakeContentMetrics(const ContentMetrics* metrics);
  void RecordEncodedFrame(uint32_t length, FrameType type);

  uint32_t IncomingFrameRate();
  float ActualSendFrameRate();
  /// In kbit/s.
  float AverageSendBitRate();
  FrameCount SentFrames() const { return _sentFrames; }

 private:
  uint32_t UpdateProtection();
  void UpdateQualityMode(uint32_t targetKbit);
  void SelectQualityMode();
  void ApplyQualityMode(const QualityModeDecision& decision, const ContentMetrics& content);

  Tracer _trace;
  uint16_t _width = 0;
  uint16_t _height = 0;
  uint32_t _maxPayloadSize = 1460;
  int64_t _lastQualityChangeMs = 0;  ///< of the last selection or the last new encoder
  FrameCount _sentFrames;
  FrameRateMeter _incomingRate;
  BitRateMeter _sentRate;
  FrameDropper _dropper;
  LossProtectionLogic _protection;
  ContentMetricsProcessing _content;
  QualityModeSelect _qualityMode;
  CallbackSlot<VideoProtectionCallback> _protectionCallback;
  /// Quality-mode selection is on while this holds a callback.
  CallbackSlot<VideoQMSettingsCallback> _qualityCallback;
};

}  // namespace kavrel::video
