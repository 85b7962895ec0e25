#include "video_coding/codecs/vp8_decoder.h"

#include <vpx/vp8dx.h>

#include <algorithm>

#include "platform/owned.h"

namespace kavrel::video {
namespace {

constexpr int kDeblockingLevel = 5;
constexpr long kRealTimeDeadline = 1;  // microseconds: as fast as possible
constexpr uint32_t kMacroblockPixels = 16;

uint32_t InWholeMacroblocks(uint32_t pixels) {
  return (pixels + kMacroblockPixels - 1) / kMacroblockPixels * kMacroblockPixels;
}

// Copies the displayed part of each plane, without libvpx's borders.
bool Pack(const vpx_image_t& picture, VideoBuffer& buffer) {
  const uint64_t length = I420Length(picture.d_w, picture.d_h);
  if (!buffer.Reserve(length) || !buffer.SetLength(length)) return false;
  const std::span<uint8_t> packed = buffer.Storage().first(buffer.Length());
  auto out = packed.begin();
  for (const int plane : {VPX_PLANE_Y, VPX_PLANE_U, VPX_PLANE_V}) {
    const int shift = plane == VPX_PLANE_Y ? 0 : 1;
    const uint8_t* row = picture.planes[plane];
    for (uint32_t y = 0; y < picture.d_h >> shift; ++y, row += picture.stride[plane]) {
      out = std::copy_n(row, picture.d_w >> shift, out);
    }
  }
  std::fill(out, packed.end(), 0);  // an odd size leaves a few bytes over
  return true;
}

}  // namespace

int32_t VP8Decoder::InitDecode(const VideoCodec* settings, int32_t) {
  return Open(settings ? PictureSize{settings->width, settings->height} : PictureSize{});
}

int32_t VP8Decoder::Open(PictureSize largest) {
  if (const int32_t result = Release(); result < 0) return result;
  _largest = largest;
  // Concealment is a build option of libvpx, which refuses the flag when it was left out.
  const bool conceals =
      (vpx_codec_get_caps(vpx_codec_vp8_dx()) & VPX_CODEC_CAP_ERROR_CONCEALMENT) != 0;
  const vpx_codec_flags_t flags = conceals ? VPX_CODEC_USE_ERROR_CONCEALMENT : 0;
  if (vpx_codec_dec_init(_context.Get(), vpx_codec_vp8_dx(), nullptr, flags) != VPX_CODEC_OK) {
    return kVideoNoMemory;
  }
  vp8_postproc_cfg_t postProcessing = {VP8_DEBLOCK, kDeblockingLevel, 0};
  vpx_codec_control(_context.Get(), VP8_SET_POSTPROC, &postProcessing);
  return kVideoOk;
}

int32_t VP8Decoder::Decode(const EncodedVideoImage& input, bool missingFrames,
                           const CodecSpecificInfo* codecSpecificInfo, int64_t) {
  if (!_context.IsOpen() || !_callback.IsSet()) return kVideoUninitialized;
  if (input.buffer.Empty()) return kVideoBadArgument;
  if (!Fits(input.buffer.Bytes())) return kVideoError;
  if (missingFrames) static_cast<void>(Feed({}));  // Telling it of the loss is advisory.
  if (!Feed(input.buffer.Bytes())) return kVideoError;
  if (input.frameType == VideoFrameType::kKey) _lastKeyFrame = input.buffer;

  const vpx_image_t* const picture = NextPicture();
  if (!picture) return kVideoOk;
  if (!Pack(*picture, _image.buffer)) return kVideoNoMemory;
  _image.width = _width;
  _image.height = _height;
  _image.timeStamp = input.timeStamp;
  _callback.Call([&](DecodeCompleteCallback& output) {
    static_cast<void>(output.Decoded(_image));  // Delivery is the caller's.
    if (codecSpecificInfo && codecSpecificInfo->pictureId >= 0) {
      // Only a decoder that tracks picture ids makes use of it.
      static_cast<void>(
          output.ReceivedDecodedFrame(static_cast<uint64_t>(codecSpecificInfo->pictureId)));
    }
  });
  return kVideoOk;
}

bool VP8Decoder::Fits(std::span<const uint8_t> frame) const {
  const std::optional<PictureSize> size = DeclaredPictureSize(frame);
  if (!size) return true;
  const auto within = [](uint32_t declared, uint32_t largest) {
    return largest == 0 || declared <= largest;
  };
  return within(size->width, _largest.width) && within(size->height, _largest.height);
}

bool VP8Decoder::Feed(std::span<const uint8_t> frame) {
  return vpx_codec_decode(_context.Get(), frame.data(), static_cast<unsigned>(frame.size()),
                          nullptr, kRealTimeDeadline) == VPX_CODEC_OK;
}

const vpx_image_t* VP8Decoder::NextPicture() {
  vpx_codec_iter_t iterator = nullptr;
  const vpx_image_t* const picture = vpx_codec_get_frame(_context.Get(), &iterator);
  if (picture) {
    _width = picture->d_w;
    _height = picture->d_h;
  }
  return picture;
}

int32_t VP8Decoder::Release() {
  _image.buffer.Free();
  _lastKeyFrame.Free();
  _width = 0;
  _height = 0;
  return _context.Close();
}

int32_t VP8Decoder::Reset() { return _context.IsOpen() ? Open(_largest) : kVideoUninitialized; }

// The key frame gives the new decoder the stream's size and parameters. All that later frames of
// an error-resilient stream add to that is in the three reference pictures.
std::unique_ptr<VideoDecoder> VP8Decoder::Copy() {
  if (_width == 0 || _lastKeyFrame.Empty()) return nullptr;
  auto copy = std::make_unique<VP8Decoder>();
  if (copy->Open(_largest) < 0 || !copy->Feed(_lastKeyFrame.Bytes()) || !copy->NextPicture() ||
      !CopyReferencesTo(*copy)) {
    return nullptr;
  }
  copy->_lastKeyFrame = _lastKeyFrame;
  return copy;
}

bool VP8Decoder::CopyReferencesTo(VP8Decoder& copy) {
  // libvpx only exchanges references with a picture of their own, padded size.
  vpx_ref_frame_t reference{};
  const Owned<vpx_image_t, &vpx_img_free> storage(vpx_img_alloc(&reference.img, VPX_IMG_FMT_I420,
                                                                InWholeMacroblocks(_width),
                                                                InWholeMacroblocks(_height), 1));
  if (!storage) return false;
  for (const vpx_ref_frame_type_t type : {VP8_LAST_FRAME, VP8_GOLD_FRAME, VP8_ALTR_FRAME}) {
    reference.frame_type = type;
    if (vpx_codec_control(_context.Get(), VP8_COPY_REFERENCE, &reference) != VPX_CODEC_OK ||
        vpx_codec_control(copy._context.Get(), VP8_SET_REFERENCE, &reference) != VPX_CODEC_OK) {
      return false;
    }
  }
  return true;
}

}  // namespace kavrel::video
