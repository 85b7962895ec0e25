// AVI files as the media file module sees them: codec descriptions in place of stream headers.
#pragma once

#include <cstdint>
#include <memory>

#include "media_file/module_file_utility.h"

namespace kavrel {

/// Audio and video are read from positions of their own, so either may run ahead. Null for a file
/// without video in a known coding, and unless `videoOnly` for one without playable audio.
[[nodiscard]] std::unique_ptr<MediaReader> InitAviReading(int32_t id, const char* fileNameUTF8,
                                                          bool videoOnly, bool loop);

/// Null unless the video is "I420" or "VP8" with a size and a frame rate, the audio (where there is
/// any) is L16, PCMU or PCMA, and the file can be created.
[[nodiscard]] std::unique_ptr<MediaWriter> InitAviWriting(int32_t id, const char* fileNameUTF8,
                                                          const CodecInst& audioCodec,
                                                          const VideoCodec& videoCodec,
                                                          bool videoOnly);

}  // namespace kavrel
