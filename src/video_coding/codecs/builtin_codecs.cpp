/*
 * Supplies default settings for VP8 and I420, makes their encoders and decoders by type, and
 * copies version texts for them. The settings are chosen by index and carry the type that the two
 * factories take. An unknown index or type gives an empty result.
 */
#include "video_coding/codecs/builtin_codecs.h"

#include <algorithm>
#include <utility>

#include "video_coding/codecs/i420_codec.h"
#include "video_coding/codecs/vp8_decoder.h"
#include "video_coding/codecs/vp8_encoder.h"

namespace kavrel::video {

std::optional<VideoCodec> BuiltinCodec(uint8_t index) {
  VideoCodec codec{.width = 352, .height = 288, .minRate = 30, .maxFrameRate = 30};
  if (index == 0) {
    codec.type = kVideoCodecVP8;
    CopyText(codec.payloadName, "VP8");
    codec.payloadType = 120;
    codec.startRate = 100;
  } else if (index == 1) {
    codec.type = kVideoCodecI420;
    CopyText(codec.payloadName, "I420");
    codec.payloadType = 124;
    // Uses the size and frame rate set above: 152,064 bytes x 8 x 30 / 1000 gives 36,495 kbit/s.
    codec.startRate = codec.maxRate = static_cast<uint32_t>(I420Length(codec.width, codec.height) *
                                                            8 * codec.maxFrameRate / 1000);
  } else {
    return std::nullopt;
  }
  return codec;
}

std::unique_ptr<VideoEncoder> CreateBuiltinEncoder(VideoCodecType type) {
  if (type == kVideoCodecVP8) return std::make_unique<VP8Encoder>();
  if (type == kVideoCodecI420) return std::make_unique<I420Encoder>();
  return nullptr;
}

std::unique_ptr<VideoDecoder> CreateBuiltinDecoder(VideoCodecType type) {
  if (type == kVideoCodecVP8) return std::make_unique<VP8Decoder>();
  if (type == kVideoCodecI420) return std::make_unique<I420Decoder>();
  return nullptr;
}

int32_t CopyVersionText(std::string_view text, char* version, int32_t length) {
  // std::cmp_less compares the signed length by value, so a negative one is refused instead of
  // turning into a huge unsigned number. No terminator is written; the returned count tells where
  // the text ends.
  if (!version || std::cmp_less(length, text.size())) return kVideoBadArgument;
  std::ranges::copy(text, version);
  return static_cast<int32_t>(text.size());
}

}  // namespace kavrel::video
