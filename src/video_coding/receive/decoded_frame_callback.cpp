#include "video_coding/receive/decoded_frame_callback.h"

#include "platform/tick_counter.h"

namespace kavrel::video {

void DecodedFrameCallback::SetUserCallback(VideoReceiveCallback* callback) { _user.Set(callback); }

void DecodedFrameCallback::MapTimestamp(uint32_t timestamp, const FrameInformation& information) {
  ScopedLock lock(*_lock);
  _pending.Add(timestamp, information);
}

void DecodedFrameCallback::PopTimestamp(uint32_t timestamp) {
  ScopedLock lock(*_lock);
  _pending.Pop(timestamp);
}

void DecodedFrameCallback::ForgetTimestamps() {
  ScopedLock lock(*_lock);
  _pending.Clear();
}

int32_t DecodedFrameCallback::Decoded(RawVideoImage& image) {
  ScopedLock lock(*_lock);
  const std::optional<FrameInformation> frame = _pending.Pop(image.timeStamp);
  if (!frame) return kVideoError;
  const int32_t timerResult =
      _timing.StopDecodeTimer(image.timeStamp, frame->decodeStartMs, TickCounter::NowMs());

  return _user.CallOr(timerResult, [&](VideoReceiveCallback& user) {
    _picture.buffer.Swap(image.buffer);
    _picture.timeStamp = image.timeStamp;
    _picture.width = image.width;
    _picture.height = image.height;
    _picture.renderTimeMs = frame->renderTimeMs;
    const int32_t result = user.FrameToRender(_picture);
    return result < 0 ? result : timerResult;
  });
}

int32_t DecodedFrameCallback::ReceivedDecodedReferenceFrame(uint64_t pictureId) {
  return _user.CallOr(kVideoError, [pictureId](VideoReceiveCallback& user) {
    return user.ReceivedDecodedReferenceFrame(pictureId);
  });
}

int32_t DecodedFrameCallback::ReceivedDecodedFrame(uint64_t pictureId) {
  _lastPictureId = pictureId;
  return kVideoOk;
}

}  // namespace kavrel::video
