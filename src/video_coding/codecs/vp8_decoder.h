// VP8 (RFC 6386) decoding through libvpx.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/codecs/vpx_context.h"
#include "video_coding/video_codec_interface.h"

namespace kavrel::video {

class VP8Decoder final : public VideoDecoder {
 public:
  /// The stream itself tells its size, so the settings may be null.
  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  int32_t Decode(const EncodedVideoImage& image, bool missingFrames,
                 const CodecSpecificInfo* codecSpecificInfo, int64_t renderTimeMs) override;
  int32_t RegisterDecodeCompleteCallback(DecodeCompleteCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  /// Null until a key frame has been decoded.
  std::unique_ptr<VideoDecoder> Copy() override;

 private:
  /// Leaves the picture, if the frame has one to show, in `_decoded`; else that is empty.
  int32_t DecodePicture(const EncodedVideoImage& image);
  bool CopyReferencesTo(VP8Decoder& target);

  VpxContext _context;
  RawVideoImage _decoded;
  EncodedVideoImage _lastKeyFrame;  // sets a copy up, before it is given the reference pictures
  DecodeCompleteCallback* _callback = nullptr;
};

}  // namespace kavrel::video
