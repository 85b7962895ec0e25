/*
 * Copies raw I420 pictures from input to output, in both directions, and hands the copy to the
 * registered callback before Encode or Decode returns. Both classes need a successful Init call
 * and a callback before they take frames. The encoder takes the picture size from each input,
 * while the decoder applies the size from its settings. Release frees the buffer and requires a
 * new Init call.
 */
#include "video_coding/codecs/i420.h"

#include <algorithm>

namespace kavrel::video {
namespace {

bool HasPictureSize(const VideoCodec* settings) {
  return settings && settings->width > 0 && settings->height > 0;
}

}  // namespace

int32_t I420Encoder::InitEncode(const VideoCodec* settings, int32_t, uint32_t) {
  if (!HasPictureSize(settings)) return kVideoBadArgument;
  static_cast<void>(Release());  // Releasing a closed encoder is no fault.
  // Since Release has cleared _initialized, a failed reservation leaves the encoder closed.
  if (!_image.buffer.Reserve(I420Length(settings->width, settings->height))) return kVideoNoMemory;
  _initialized = true;
  return kVideoOk;
}

int32_t I420Encoder::Encode(const RawVideoImage& input, const CodecSpecificInfo*, VideoFrameType) {
  if (!_initialized || !_callback.IsSet()) return kVideoUninitialized;
  const uint64_t pictureLength = I420Length(input.width, input.height);
  // Bytes beyond the picture are accepted up to the larger of its length and the buffer's Size().
  // A 176 x 144 picture needs at least 38,016 bytes. The test for 0 below also catches an empty
  // frame whose size is 0, which would otherwise pass.
  const uint64_t room = std::max<uint64_t>(pictureLength, _image.buffer.Size());
  const uint32_t length = input.buffer.Length();
  if (length == 0 || length < pictureLength || length > room) return kVideoBadArgument;

  if (!_image.buffer.Assign(input.buffer.Bytes())) return kVideoNoMemory;
  _image.frameType = VideoFrameType::kKey;
  _image.timeStamp = input.timeStamp;
  _image.encodedWidth = input.width;
  _image.encodedHeight = input.height;
  _callback.Call([this](EncodeCompleteCallback& output) {
    static_cast<void>(output.Encoded(_image, nullptr, nullptr));  // Delivery is the caller's.
  });
  return kVideoOk;
}

int32_t I420Encoder::Release() {
  _image.buffer.Free();
  _initialized = false;
  return kVideoOk;
}

int32_t I420Decoder::InitDecode(const VideoCodec* settings, int32_t) {
  if (!HasPictureSize(settings)) return kVideoBadArgument;
  // Kept for Decode, which does not read a size from the frames.
  _width = settings->width;
  _height = settings->height;
  _initialized = true;
  return kVideoOk;
}

int32_t I420Decoder::Decode(const EncodedVideoImage& input, bool, const CodecSpecificInfo*,
                            int64_t) {
  if (input.buffer.Empty()) return kVideoBadArgument;
  if (!_initialized || !_callback.IsSet()) return kVideoUninitialized;
  const uint64_t pictureLength = I420Length(_width, _height);
  // A shorter frame passes, as it may have lost packets; a longer one cannot belong to a picture
  // of the configured size.
  if (input.buffer.Length() > pictureLength) return kVideoBadArgument;

  // Even a frame that lost packets comes in storage for a whole picture.
  if (!_image.buffer.Reserve(pictureLength) || !_image.buffer.Assign(input.buffer.Bytes())) {
    return kVideoNoMemory;
  }
  _image.width = _width;
  _image.height = _height;
  _image.timeStamp = input.timeStamp;
  _callback.Call([this](DecodeCompleteCallback& output) {
    static_cast<void>(output.Decoded(_image));  // Delivery is the caller's.
  });
  return kVideoOk;
}

int32_t I420Decoder::Release() {
  _image.buffer.Free();
  _initialized = false;
  return kVideoOk;
}

}  // namespace kavrel::video
