#include "video_coding/receive/generic_decoder.h"

#include "platform/tick_counter.h"

namespace kavrel::video {

void DecodedFrameCallback::SetUserCallback(VideoReceiveCallback* callback) {
  ScopedLock lock(*_lock);
  _callback = callback;
}

void DecodedFrameCallback::MapTimestamp(uint32_t timestamp, FrameInformation information) {
  ScopedLock lock(*_lock);
  _timestamps.Add(timestamp, information);
}

std::optional<FrameInformation> DecodedFrameCallback::PopTimestamp(uint32_t timestamp) {
  ScopedLock lock(*_lock);
  return _timestamps.Pop(timestamp);
}

void DecodedFrameCallback::ForgetTimestamps() {
  ScopedLock lock(*_lock);
  _timestamps.Clear();
}

int32_t DecodedFrameCallback::Decoded(RawVideoImage& image) {
  ScopedLock lock(*_lock);
  const auto information = PopTimestamp(image.timeStamp);
  if (!information) return kVideoError;
  const int32_t timerResult =
      _timing.StopDecodeTimer(image.timeStamp, information->decodeStartMs, TickCounter::NowMs());
  if (!_callback) return timerResult;

  _picture.buffer.Swap(image.buffer);
  _picture.timeStamp = image.timeStamp;
  _picture.width = image.width;
  _picture.height = image.height;
  _picture.renderTimeMs = information->renderTimeMs;
  const int32_t result = _callback->FrameToRender(_picture);
  return result < 0 ? result : timerResult;
}

int32_t DecodedFrameCallback::ReceivedDecodedReferenceFrame(uint64_t pictureId) {
  ScopedLock lock(*_lock);
  return _callback ? _callback->ReceivedDecodedReferenceFrame(pictureId) : kVideoError;
}

int32_t DecodedFrameCallback::ReceivedDecodedFrame(uint64_t pictureId) {
  _lastPictureId = pictureId;
  return kVideoOk;
}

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

int32_t GenericDecoder::Decode(const EncodedFrame& frame) {
  const bool selfContained =
      frame.frameType == VideoFrameType::kKey || frame.frameType == VideoFrameType::kGolden;
  if (_requireKeyFrame && !_keyFrameDecoded && !selfContained) return kVideoCodecError;

  _callback->MapTimestamp(frame.timeStamp, {frame.renderTimeMs, TickCounter::NowMs()});
  _trace.Debug("Decoding timestamp %u", frame.timeStamp);
  const int32_t result =
      _decoder.Decode(frame, frame.missingFrame, &frame.codecSpecific, frame.renderTimeMs);
  if (result < 0) {
    _trace.Error("Decoder error: %d\n", result);
    _callback->PopTimestamp(frame.timeStamp);
  } else if (selfContained) {
    _keyFrameDecoded = true;
  }
  return result;
}

int32_t GenericDecoder::Reset() {
  _keyFrameDecoded = false;
  _callback->ForgetTimestamps();
  return _decoder.Reset();
}

std::unique_ptr<GenericDecoder> GenericDecoder::Copy(DecodedFrameCallback& callback) const {
  auto decoder = _decoder.Copy();
  if (!decoder) return nullptr;
  auto copy = std::make_unique<GenericDecoder>(_trace.Id(), std::move(decoder), _external);
  copy->_requireKeyFrame = _requireKeyFrame;
  copy->_keyFrameDecoded = _keyFrameDecoded;
  return copy->RegisterDecodeCompleteCallback(callback) < 0 ? nullptr : std::move(copy);
}

}  // namespace kavrel::video
