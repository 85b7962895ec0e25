#include "video_coding/receive/generic_decoder.h"

#include <algorithm>

#include "platform/tick_counter.h"

namespace kavrel::video {

int32_t GenericDecoder::InitDecode(const VideoCodec& settings, int32_t numberOfCores,
                                   bool requireKeyFrame) {
  _requireKeyFrame = requireKeyFrame;
  _keyFrameDecoded = false;
  return _decoder.InitDecode(&settings, numberOfCores);
}

int32_t GenericDecoder::RegisterDecodeCompleteCallback(DecodedFrameCallback& callback) {
  _callback = &callback;
  callback.ForgetTimestamps();
  return _decoder.RegisterDecodeCompleteCallback(&callback);
}

int32_t GenericDecoder::SetCodecConfigParameters(const Mpeg4Settings& settings) {
  const size_t length = std::min<size_t>(settings.configLength, settings.configBytes.size());
  return _decoder.SetCodecConfigParameters(settings.configBytes.data(),
                                           static_cast<int32_t>(length));
}

int32_t GenericDecoder::Decode(const EncodedFrame& frame) {
  const bool startsStream =
      frame.frameType == VideoFrameType::kKey || frame.frameType == VideoFrameType::kGolden;
  if (_requireKeyFrame && !_keyFrameDecoded && !startsStream) return kVideoCodecError;

  _callback->MapTimestamp(
      frame.timeStamp, {.renderTimeMs = frame.renderTimeMs, .decodeStartMs = TickCounter::NowMs()});
  _trace.Debug("Decoding timestamp %u", frame.timeStamp);
  const int32_t result =
      _decoder.Decode(frame, frame.missingFrame, &frame.codecInfo, frame.renderTimeMs);
  if (result < 0) {
    _trace.Error("Decoder error: %d\n", result);
    _callback->PopTimestamp(frame.timeStamp);
  } else if (startsStream) {
    _keyFrameDecoded = true;
  }
  return result;
}

int32_t GenericDecoder::Reset() {
  _keyFrameDecoded = false;
  if (_callback) _callback->ForgetTimestamps();
  return _decoder.Reset();
}

std::unique_ptr<GenericDecoder> GenericDecoder::Clone(DecodedFrameCallback& callback) {
  std::unique_ptr<VideoDecoder> copy = _decoder.Copy();
  if (!copy) return nullptr;
  auto clone = std::make_unique<GenericDecoder>(std::move(copy), _trace.Id());
  if (clone->RegisterDecodeCompleteCallback(callback) < 0) return nullptr;
  return clone;
}

}  // namespace kavrel::video
