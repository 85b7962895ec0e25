// The VP8 decoder (RFC 6386), over libvpx.
#pragma once

#include <vpx/vpx_decoder.h>

#include <cstdint>
#include <memory>
#include <span>

#include "video_coding/codecs/codec_base.h"
#include "video_coding/codecs/vp8_key_frame.h"
#include "video_coding/codecs/vpx_context.h"

namespace kavrel::video {

class VP8Decoder final : public DecoderBase {
 public:
  /// The stream says everything the decoder needs, so `settings` may be null. Their width and
  /// height, if not 0, are the largest picture that a key frame may ask for: libvpx would
  /// allocate whatever it claims.
  [[nodiscard]] int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  /// kVideoError for a frame that libvpx refuses, or a key frame larger than the settings allow.
  [[nodiscard]] int32_t Decode(const EncodedVideoImage& input, bool missingFrames,
                               const CodecSpecificInfo* codecSpecificInfo,
                               int64_t renderTimeMs) override;
  [[nodiscard]] int32_t Release() override;
  /// Keeps the largest picture size.
  [[nodiscard]] int32_t Reset() override;
  /// Null before the first key frame has given a picture.
  [[nodiscard]] std::unique_ptr<VideoDecoder> Copy() override;

 private:
  [[nodiscard]] int32_t Open(PictureSize largest);
  bool Fits(std::span<const uint8_t> frame) const;
  [[nodiscard]] bool Feed(std::span<const uint8_t> frame);
  const vpx_image_t* NextPicture();
  [[nodiscard]] bool CopyReferencesTo(VP8Decoder& copy);

  VpxContext _context;
  VideoBuffer _lastKeyFrame;
  PictureSize _largest;  ///< 0 for no limit
  uint32_t _width = 0;   ///< of the last picture; 0 before the first
  uint32_t _height = 0;
};

}  // namespace kavrel::video
