/*
 * Passes raw I420 pictures through by copying them into a member image and giving that image to a
 * callback. Frames are refused until the Init call has succeeded and a callback is registered. The
 * encoder follows the size given with each picture; the decoder keeps the size of its settings in
 * the output image itself. Release frees the buffers and closes the codec but leaves the callback
 * registered.
 */
#include "video_coding/codecs/i420_codec.h"

#include "video_coding/codecs/builtin_codecs.h"

namespace kavrel::video {
namespace {

bool HasSize(const VideoCodec* settings) {
  return settings && settings->width > 0 && settings->height > 0;
}

}  // namespace

int32_t I420Encoder::Version(char* version, int32_t length) const {
  // The text has 19 characters with its newline, so a length of 19 is enough and 19 is returned.
  return CopyVersionText("I420 version 1.1.0\n", version, length);
}

int32_t I420Encoder::InitEncode(const VideoCodec* settings, int32_t /*numberOfCores*/,
                                uint32_t /*maxPayloadSize*/) {
  if (!HasSize(settings)) return kVideoBadArgument;
  Release();
  // The flag follows the reservation, so running out of memory leaves the encoder closed.
  _initialized = _encoded.buffer.Reserve(I420Length(settings->width, settings->height));
  return _initialized ? kVideoOk : kVideoNoMemory;
}

int32_t I420Encoder::Encode(const RawVideoImage& image,
                            const CodecSpecificInfo* /*codecSpecificInfo*/,
                            VideoFrameType /*frameType*/) {
  if (!_initialized || !_callback) return kVideoUninitialized;
  // The length must match exactly: 352 x 288 takes 152,064 bytes, no more and no less. The test
  // for an empty buffer is needed because a picture of size 0 would match a length of 0.
  if (image.buffer.Empty() || image.buffer.Length() != I420Length(image.width, image.height))
    return kVideoBadArgument;
  if (!_encoded.buffer.Assign(image.buffer.Bytes())) return kVideoNoMemory;
  _encoded.frameType = VideoFrameType::kKey;
  _encoded.timeStamp = image.timeStamp;
  _encoded.encodedWidth = image.width;
  _encoded.encodedHeight = image.height;
  // Runs on the caller's thread before Encode returns. The image is a member that the next Encode
  // overwrites.
  _callback->Encoded(_encoded, nullptr, nullptr);
  return kVideoOk;
}

int32_t I420Encoder::RegisterEncodeCompleteCallback(EncodeCompleteCallback* callback) {
  // The pointer is borrowed: it must stay valid while frames are coded. Registering null makes
  // Encode return kVideoUninitialized.
  _callback = callback;
  return kVideoOk;
}

int32_t I420Encoder::Release() {
  _encoded.buffer.Free();
  _initialized = false;
  return kVideoOk;
}

int32_t I420Decoder::InitDecode(const VideoCodec* settings, int32_t /*numberOfCores*/) {
  if (!HasSize(settings)) return kVideoBadArgument;
  // Storing the size in the output image spares Decode from setting it for each frame. No buffer
  // is reserved until the first frame.
  _decoded.width = settings->width;
  _decoded.height = settings->height;
  _initialized = true;
  return kVideoOk;
}

int32_t I420Decoder::Decode(const EncodedVideoImage& image, bool /*missingFrames*/,
                            const CodecSpecificInfo* /*codecSpecificInfo*/,
                            int64_t /*renderTimeMs*/) {
  if (image.buffer.Empty()) return kVideoBadArgument;
  if (!_initialized || !_callback) return kVideoUninitialized;
  const uint64_t pictureBytes = I420Length(_decoded.width, _decoded.height);
  // Shorter frames are let through, because a frame with lost packets is still delivered.
  if (image.buffer.Length() > pictureBytes) return kVideoBadArgument;
  // Also a frame that lost packets gets storage for a whole picture.
  if (!_decoded.buffer.Reserve(pictureBytes) || !_decoded.buffer.Assign(image.buffer.Bytes()))
    return kVideoNoMemory;
  _decoded.timeStamp = image.timeStamp;
  _callback->Decoded(_decoded);
  return kVideoOk;
}

int32_t I420Decoder::RegisterDecodeCompleteCallback(DecodeCompleteCallback* callback) {
  _callback = callback;
  return kVideoOk;
}

int32_t I420Decoder::Release() {
  // Width and height stay in _decoded, but Decode cannot use them until InitDecode sets them
  // again.
  _decoded.buffer.Free();
  _initialized = false;
  return kVideoOk;
}

}  // namespace kavrel::video
