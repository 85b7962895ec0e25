// The video coding module's send side.
#include <utility>

#include "video_coding/video_coding_module_impl.h"

namespace kavrel::video {

// Removes the transport callback along with the codec state, so it has to be registered again
// afterwards. _sendStatisticsCallback and _nextFrameType are not touched here.
int32_t VideoCodingModuleImpl::InitializeSender() {
  const auto lock = EnterSendSide("InitializeSender");
  _codecs.ResetSendSide();
  _encodedFrames.SetTransportCallback(nullptr);
  _optimization.Reset();
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::ResetEncoder() {
  const auto lock = EnterSendSide("ResetEncoder");
  // Having no encoder counts as success here, whereas Bitrate(), FrameRate() and AddVideoFrame()
  // return kVideoUninitialized for it.
  return _codecs.Encoder() ? _codecs.Encoder()->Reset() : kVideoOk;
}

// Goes in two stages: the codec database has to accept the settings before an encoder is opened
// with them, and that encoder is tied to _encodedFrames for its output. A failure in either stage
// returns before _optimization is configured, so rate control keeps its earlier settings.
int32_t VideoCodingModuleImpl::RegisterSendCodec(const VideoCodec* settings, uint32_t numberOfCores,
                                                 uint32_t maxPayloadSize) {
  const auto lock = EnterSendSide("RegisterSendCodec");
  if (!settings) return kVideoBadArgument;
  if (const int32_t result = _codecs.RegisterSendCodec(*settings, numberOfCores, maxPayloadSize);
      result < 0)
    return result;
  if (!_codecs.OpenEncoder(*settings, _encodedFrames)) {
    _trace.Error("Failed to initialize encoder");
    return kVideoCodecError;
  }
  _optimization.ConfigureEncoder(*settings);
  _optimization.SetMaxPayloadSize(maxPayloadSize);
  return kVideoOk;
}

VideoCodecType VideoCodingModuleImpl::SendCodec() const {
  const auto lock = EnterSendSide("SendCodec");
  _trace.ApiCall("SendCodec type");
  return _codecs.SendCodec() ? _codecs.SendCodec()->type : kVideoCodecNone;
}

int32_t VideoCodingModuleImpl::SendCodec(VideoCodec* settings) const {
  const auto lock = EnterSendSide("SendCodec");
  if (!settings) return kVideoBadArgument;
  _trace.ApiCall("SendCodec");
  if (!_codecs.SendCodec()) return kVideoUninitialized;
  *settings = *_codecs.SendCodec();
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                                       bool internalSource) {
  const auto lock = EnterSendSide("RegisterExternalEncoder");
  // As with decoders on the receive side, null removes the registration for this payload type.
  if (!encoder) return _codecs.DeregisterExternalEncoder(payloadType);
  _codecs.RegisterExternalEncoder(*encoder, payloadType, internalSource);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::CodecConfigParameters(uint8_t* buffer, int32_t size) {
  const auto lock = EnterSendSide("CodecConfigParameters");
  return _codecs.Encoder() ? _codecs.Encoder()->CodecConfigParameters(buffer, size)
                           : kVideoUninitialized;
}

int32_t VideoCodingModuleImpl::Bitrate() const {
  const auto lock = EnterSendSide("Bitrate");
  // Saturation keeps a very high rate from wrapping to a negative value, which a caller could take
  // for an error code.
  return _codecs.Encoder() ? SaturateTo<int32_t>(_codecs.Encoder()->BitRate())
                           : kVideoUninitialized;
}

int32_t VideoCodingModuleImpl::FrameRate() const {
  const auto lock = EnterSendSide("FrameRate");
  return _codecs.Encoder() ? SaturateTo<int32_t>(_codecs.Encoder()->FrameRate())
                           : kVideoUninitialized;
}

int32_t VideoCodingModuleImpl::SetChannelParameters(uint32_t availableBandwidthKbit,
                                                    uint8_t lossRate, uint32_t rttMs) {
  const auto lock = EnterSendSide("SetChannelParameters");
  // This may call the application, which may then register another codec.
  const uint32_t targetKbit =
      _optimization.ApplyChannelParameters(availableBandwidthKbit, lossRate, rttMs);
  // Looked up after ApplyChannelParameters() on purpose: a pointer fetched earlier could refer to
  // an encoder that the application has just replaced.
  GenericEncoder* encoder = _codecs.Encoder();
  if (!encoder) return kVideoUninitialized;
  // Loss is set before the rates, and if the encoder refuses it the rates stay as they were.
  if (const int32_t result = encoder->SetPacketLoss(lossRate); result < 0) return result;
  return encoder->SetRates(targetKbit, _optimization.IncomingFrameRate());
}

int32_t VideoCodingModuleImpl::RegisterTransportCallback(VideoPacketizationCallback* transport) {
  const auto lock = EnterSendSide("RegisterTransportCallback");
  _encodedFrames.SetTransportCallback(transport);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterSendStatisticsCallback(
    VideoSendStatisticsCallback* callback) {
  const auto lock = EnterSendSide("RegisterSendStatisticsCallback");
  _sendStatisticsCallback = callback;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterVideoQMCallback(VideoQMSettingsCallback* callback) {
  ScopedLock lock(*_sendLock);
  _optimization.SetQualityModeCallback(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterProtectionCallback(VideoProtectionCallback* callback) {
  const auto lock = EnterSendSide("RegisterProtectionCallback");
  _optimization.SetProtectionCallback(callback);
  return kVideoOk;
}

// A frame passes several gates before it is encoded, and being skipped or dropped also returns
// kVideoOk, so success does not tell the caller that the frame was sent.
int32_t VideoCodingModuleImpl::AddVideoFrame(const VideoFrame& frame,
                                             const ContentMetrics* contentMetrics,
                                             const CodecSpecificInfo* codecSpecificInfo) {
  const auto lock = EnterSendSide("AddVideoFrame");
  if (!_codecs.Encoder()) return kVideoUninitialized;
  // A pending kFrameEmpty works as a pause: frames are ignored, and not even counted, until
  // FrameTypeRequest() sets another type.
  if (_nextFrameType == kFrameEmpty) return kVideoOk;
  // Recorded before the drop decision, so the incoming frame rate includes frames that are then
  // dropped.
  _optimization.RecordIncomingFrame();
  if (_optimization.ShouldDropFrame()) {
    _trace.Stream("Drop frame due to bitrate");
    return kVideoOk;
  }
  _optimization.TakeContentMetrics(contentMetrics);

  // The request is used up before encoding starts. Because a dropped frame returns above this
  // line, a requested key frame survives the drop and applies to the next frame that gets through.
  const FrameType requested = std::exchange(_nextFrameType, kVideoFrameDelta);
  const int32_t result = _codecs.Encoder()->Encode(frame, codecSpecificInfo, requested);
  if (result >= 0) return kVideoOk;
  // Puts the request back after a failure. If a key frame was asked for and Encode() fails, the
  // next frame is tried as a key frame again; after a success it would be a delta frame.
  _nextFrameType = requested;
  _trace.Error("Encode error: %d", result);
  return result;
}

// The type is normally stored for the next AddVideoFrame(). An encoder with an internal source is
// asked directly as well, and if it accepts, the stored request is cleared so that it is not
// served twice. If it refuses, the request stays pending.
int32_t VideoCodingModuleImpl::FrameTypeRequest(FrameType frameType) {
  const auto lock = EnterSendSide("FrameTypeRequest");
  _nextFrameType = frameType;
  GenericEncoder* encoder = _codecs.Encoder();
  if (encoder && encoder->InternalSource() && encoder->RequestFrame(frameType) == kVideoOk)
    _nextFrameType = kVideoFrameDelta;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::EnableFrameDropper(bool enable) {
  ScopedLock lock(*_sendLock);
  _optimization.EnableFrameDropper(enable);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::SentFrameCount(FrameCount& count) const {
  const auto lock = EnterSendSide("SentFrameCount");
  count = _optimization.SentFrameCount();
  return kVideoOk;
}

}  // namespace kavrel::video
