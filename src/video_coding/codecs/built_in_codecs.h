// The list of built-in codecs: their default settings and their factories.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/codec_interface.h"

namespace kavrel::video {

inline constexpr uint8_t kBuiltInCodecCount = 2;

/// `index` is below kBuiltInCodecCount.
VideoCodec DefaultSettings(uint8_t index);

/// These give null for a type that is not built in.
[[nodiscard]] std::unique_ptr<VideoEncoder> CreateEncoder(VideoCodecType type);
[[nodiscard]] std::unique_ptr<VideoDecoder> CreateDecoder(VideoCodecType type);

}  // namespace kavrel::video
