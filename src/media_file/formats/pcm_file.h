// Raw 16-bit little-endian mono PCM, without a header.
#pragma once

#include <cstdint>
#include <memory>

#include "media_file/module_file_utility.h"

namespace kavrel {

/// The reader delivers 10 ms at a time, and what is left at the end. Null unless the rate is 8000,
/// 16000 or 32000 Hz and the start point lies within the file.
[[nodiscard]] std::unique_ptr<MediaReader> InitPCMReading(int32_t id, InStream& stream,
                                                          PlayRange range, int32_t frequencyHz);

/// Null unless the rate is 8000, 16000 or 32000 Hz.
[[nodiscard]] std::unique_ptr<MediaWriter> InitPCMWriting(int32_t id, OutStream& stream,
                                                          int32_t frequencyHz);

}  // namespace kavrel
