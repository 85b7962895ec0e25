// The module's send side: from raw pictures to the transport.
#include <utility>

#include "video_coding/module_impl.h"

namespace kavrel::video {

int32_t VideoCodingModuleImpl::InitializeSender() {
  const ScopedLock lock = EnterSend("InitializeSender");
  _codecs.ResetSendSide();
  _encodedFrames.SetTransportCallback(nullptr);
  _optimization.Reset();
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::ResetEncoder() {
  const ScopedLock lock = EnterSend("ResetEncoder");
  GenericEncoder* const encoder = _codecs.Encoder();
  return encoder ? encoder->Reset() : kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterSendCodec(const VideoCodec* settings, uint32_t numberOfCores,
                                                 uint32_t maxPayloadSize) {
  const ScopedLock lock = EnterSend("RegisterSendCodec");
  if (!settings) return kVideoBadArgument;
  const int32_t result = _codecs.RegisterSendCodec(*settings, numberOfCores, maxPayloadSize);
  if (result < 0) return result;
  if (!_codecs.OpenEncoder(*settings, _encodedFrames)) {
    _trace.Error("Failed to initialize encoder");
    return kVideoCodecError;
  }
  _optimization.ConfigureEncoder(*settings);
  _optimization.SetMaxPayloadSize(maxPayloadSize);
  return kVideoOk;
}

VideoCodecType VideoCodingModuleImpl::SendCodec() const {
  const ScopedLock lock = EnterSend("SendCodec");
  return _codecs.SendCodec();
}

int32_t VideoCodingModuleImpl::SendCodec(VideoCodec* settings) const {
  const ScopedLock lock = EnterSend("SendCodec");
  return settings ? _codecs.SendCodec(*settings) : kVideoBadArgument;
}

int32_t VideoCodingModuleImpl::RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                                       bool internalSource) {
  const ScopedLock lock = EnterSend("RegisterExternalEncoder");
  if (!encoder) return _codecs.DeregisterExternalEncoder(payloadType);
  _codecs.RegisterExternalEncoder(*encoder, payloadType, internalSource);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::CodecConfigParameters(uint8_t* buffer, int32_t size) {
  const ScopedLock lock = EnterSend("CodecConfigParameters");
  GenericEncoder* const encoder = _codecs.Encoder();
  return encoder ? encoder->CodecConfigParameters(buffer, size) : kVideoUninitialized;
}

int32_t VideoCodingModuleImpl::Bitrate() const {
  const ScopedLock lock = EnterSend("Bitrate");
  const GenericEncoder* const encoder = _codecs.Encoder();
  return encoder ? SaturateTo<int32_t>(encoder->BitRateKbit()) : kVideoUninitialized;
}

int32_t VideoCodingModuleImpl::FrameRate() const {
  const ScopedLock lock = EnterSend("FrameRate");
  const GenericEncoder* const encoder = _codecs.Encoder();
  return encoder ? SaturateTo<int32_t>(encoder->FrameRate()) : kVideoUninitialized;
}

int32_t VideoCodingModuleImpl::SetChannelParameters(uint32_t availableBandwidthKbit,
                                                    uint8_t lossRate, uint32_t rttMs) {
  const ScopedLock lock = EnterSend("SetChannelParameters");
  const uint32_t targetKbit =
      _optimization.ApplyChannelParameters(availableBandwidthKbit, lossRate, rttMs);
  GenericEncoder* const encoder = _codecs.Encoder();
  if (!encoder) return kVideoUninitialized;
  if (const int32_t result = encoder->SetPacketLoss(lossRate); result < 0) return result;
  return encoder->SetRates(targetKbit, _optimization.IncomingFrameRate());
}

int32_t VideoCodingModuleImpl::RegisterTransportCallback(VideoPacketizationCallback* transport) {
  const ScopedLock lock = EnterSend("RegisterTransportCallback");
  _encodedFrames.SetTransportCallback(transport);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterSendStatisticsCallback(
    VideoSendStatisticsCallback* callback) {
  const ScopedLock lock = EnterSend("RegisterSendStatisticsCallback");
  _sendStatisticsCallback.Set(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterVideoQMCallback(VideoQMSettingsCallback* callback) {
  const ScopedLock lock(*_sendLock);  // Untraced, like EnableFrameDropper.
  _optimization.SetQualityModeCallback(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterProtectionCallback(VideoProtectionCallback* callback) {
  const ScopedLock lock = EnterSend("RegisterProtectionCallback");
  _optimization.SetProtectionCallback(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::AddVideoFrame(const VideoFrame& frame,
                                             const ContentMetrics* contentMetrics,
                                             const CodecSpecificInfo* codecSpecificInfo) {
  const ScopedLock lock = EnterSend("AddVideoFrame");
  GenericEncoder* const encoder = _codecs.Encoder();
  if (!encoder) return kVideoUninitialized;
  if (_nextFrameType == kFrameEmpty) return kVideoOk;

  _optimization.RecordIncomingFrame();
  if (_optimization.ShouldDropFrame()) {
    _trace.Stream("Drop frame due to bitrate");
    return kVideoOk;
  }
  _optimization.TakeContentMetrics(contentMetrics);

  // Taken before encoding, so that a request made from the transport callback is for the next
  // frame.
  const FrameType type = std::exchange(_nextFrameType, kVideoFrameDelta);
  const int32_t result = encoder->Encode(frame, codecSpecificInfo, type);
  if (result >= 0) return kVideoOk;
  _nextFrameType = type;
  _trace.Error("Encode error: %d", result);
  return result;
}

int32_t VideoCodingModuleImpl::FrameTypeRequest(FrameType frameType) {
  const ScopedLock lock = EnterSend("FrameTypeRequest");
  _nextFrameType = frameType;
  GenericEncoder* const encoder = _codecs.Encoder();
  if (encoder && encoder->InternalSource() && encoder->RequestFrame(frameType) == kVideoOk) {
    _nextFrameType = kVideoFrameDelta;
  }
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::EnableFrameDropper(bool enable) {
  const ScopedLock lock(*_sendLock);  // Untraced, like RegisterVideoQMCallback.
  _optimization.EnableFrameDropper(enable);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::SentFrameCount(FrameCount& count) const {
  const ScopedLock lock = EnterSend("SentFrameCount");
  count = _optimization.SentFrames();
  return kVideoOk;
}

}  // namespace kavrel::video
