#include "video_coding/codecs/vp8_decoder.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "platform/byte_io.h"
#include "platform/owned.h"

namespace kavrel::video {
namespace {

constexpr long kRealTimeDeadline = 1;  // microseconds
constexpr int kDeblockingLevel = 5;
constexpr uint32_t kMacroblockSize = 16;

/// Copies the visible part of each plane, without the padding of its rows.
bool Pack(const vpx_image_t& picture, VideoBuffer& buffer) {
  const uint64_t length = I420Length(picture.d_w, picture.d_h);
  if (!buffer.Reserve(length)) return false;
  buffer.SetLength(length);
  ByteWriter writer(buffer.Storage().first(buffer.Length()));
  for (const int plane : {VPX_PLANE_Y, VPX_PLANE_U, VPX_PLANE_V}) {
    const unsigned divisor = plane == VPX_PLANE_Y ? 1 : 2;
    const uint8_t* row = picture.planes[plane];
    for (unsigned y = 0; y < picture.d_h / divisor; ++y, row += picture.stride[plane]) {
      writer.Bytes({row, picture.d_w / divisor});
    }
  }
  writer.Zeros(writer.Remaining());  // odd sizes leave a few bytes over
  return true;
}

constexpr uint32_t WholeMacroblocks(uint32_t pixels) {
  return (pixels + kMacroblockSize - 1) / kMacroblockSize * kMacroblockSize;
}

}  // namespace

int32_t VP8Decoder::InitDecode(const VideoCodec* /*settings*/, int32_t /*numberOfCores*/) {
  if (const int32_t result = Release(); result < 0) return result;
  // Not every build of libvpx has concealment, and one without refuses the flag.
  const bool conceals =
      (vpx_codec_get_caps(vpx_codec_vp8_dx()) & VPX_CODEC_CAP_ERROR_CONCEALMENT) != 0;
  if (vpx_codec_dec_init(_context.Get(), vpx_codec_vp8_dx(), nullptr,
                         conceals ? VPX_CODEC_USE_ERROR_CONCEALMENT : 0) != VPX_CODEC_OK) {
    return kVideoNoMemory;
  }
  vp8_postproc_cfg_t postprocessing{.post_proc_flag = VP8_DEBLOCK,
                                    .deblocking_level = kDeblockingLevel};
  vpx_codec_control(_context.Get(), VP8_SET_POSTPROC, &postprocessing);
  return kVideoOk;
}

int32_t VP8Decoder::Decode(const EncodedVideoImage& image, bool missingFrames,
                           const CodecSpecificInfo* codecSpecificInfo, int64_t /*renderTimeMs*/) {
  if (!_context.IsOpen() || !_callback) return kVideoUninitialized;
  if (image.buffer.Empty()) return kVideoBadArgument;
  if (missingFrames &&
      vpx_codec_decode(_context.Get(), nullptr, 0, nullptr, kRealTimeDeadline) != VPX_CODEC_OK) {
    return kVideoError;
  }
  if (const int32_t result = DecodePicture(image); result != kVideoOk || _decoded.buffer.Empty())
    return result;

  _callback->Decoded(_decoded);
  if (codecSpecificInfo && codecSpecificInfo->pictureId >= 0) {
    _callback->ReceivedDecodedFrame(static_cast<uint64_t>(codecSpecificInfo->pictureId));
  }
  return kVideoOk;
}

int32_t VP8Decoder::DecodePicture(const EncodedVideoImage& image) {
  _decoded.buffer.Clear();
  if (vpx_codec_decode(_context.Get(), image.buffer.Bytes().data(), image.buffer.Length(), nullptr,
                       kRealTimeDeadline) != VPX_CODEC_OK) {
    return kVideoError;
  }
  if (image.frameType == VideoFrameType::kKey) _lastKeyFrame = image;

  vpx_codec_iter_t iterator = nullptr;
  const vpx_image_t* picture = vpx_codec_get_frame(_context.Get(), &iterator);
  if (!picture) return kVideoOk;
  if (!Pack(*picture, _decoded.buffer)) return kVideoNoMemory;
  _decoded.width = picture->d_w;
  _decoded.height = picture->d_h;
  _decoded.timeStamp = image.timeStamp;
  return kVideoOk;
}

std::unique_ptr<VideoDecoder> VP8Decoder::Copy() {
  if (!_context.IsOpen() || _decoded.width == 0 || _lastKeyFrame.buffer.Empty()) return nullptr;
  auto copy = std::make_unique<VP8Decoder>();
  if (copy->InitDecode(nullptr, 1) != kVideoOk || copy->DecodePicture(_lastKeyFrame) != kVideoOk ||
      !CopyReferencesTo(*copy)) {
    return nullptr;
  }
  return copy;
}

bool VP8Decoder::CopyReferencesTo(VP8Decoder& target) {
  vpx_ref_frame_t reference{};
  if (!vpx_img_alloc(&reference.img, VPX_IMG_FMT_I420, WholeMacroblocks(_decoded.width),
                     WholeMacroblocks(_decoded.height), 1)) {
    return false;
  }
  const ScopeExit freeImage([&reference] { vpx_img_free(&reference.img); });
  for (const vpx_ref_frame_type_t type : {VP8_LAST_FRAME, VP8_GOLD_FRAME, VP8_ALTR_FRAME}) {
    reference.frame_type = type;
    if (vpx_codec_control(_context.Get(), VP8_COPY_REFERENCE, &reference) != VPX_CODEC_OK ||
        vpx_codec_control(target._context.Get(), VP8_SET_REFERENCE, &reference) != VPX_CODEC_OK) {
      return false;
    }
  }
  return true;
}

int32_t VP8Decoder::RegisterDecodeCompleteCallback(DecodeCompleteCallback* callback) {
  _callback = callback;
  return kVideoOk;
}

int32_t VP8Decoder::Reset() {
  return _context.IsOpen() ? InitDecode(nullptr, 1) : kVideoUninitialized;
}

int32_t VP8Decoder::Release() {
  _decoded.buffer.Free();
  _decoded.width = _decoded.height = 0;
  _lastKeyFrame.buffer.Free();
  return _context.Close() ? kVideoOk : kVideoNoMemory;
}

}  // namespace kavrel::video
