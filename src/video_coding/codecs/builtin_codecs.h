// The two codecs that the video coding module brings along.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "video_coding/video_codec_interface.h"

namespace kavrel::video {

inline constexpr uint8_t kBuiltinCodecCount = 2;

/// The default settings of VP8 (0) and I420 (1).
std::optional<VideoCodec> BuiltinCodec(uint8_t index);

/// Null for any type but those two.
std::unique_ptr<VideoEncoder> CreateBuiltinEncoder(VideoCodecType type);
std::unique_ptr<VideoDecoder> CreateBuiltinDecoder(VideoCodecType type);

/// VideoEncoder::Version for a given text.
int32_t CopyVersionText(std::string_view text, char* version, int32_t length);

}  // namespace kavrel::video
