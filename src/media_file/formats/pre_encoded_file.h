// Pre-encoded files: a FileCodecKind byte, then payloads, each behind its 16-bit little-endian
// length. Nothing records time, so a player paces them by the codec.
#pragma once

#include <cstdint>
#include <memory>

#include "media_file/module_file_utility.h"

namespace kavrel {

/// Null unless the file was written with a codec of the same kind as `codec`.
[[nodiscard]] std::unique_ptr<MediaReader> InitPreEncodedReading(int32_t id, InStream& stream,
                                                                 const CodecInst& codec);

/// Null for a codec without a kind, and when the first byte cannot be written.
[[nodiscard]] std::unique_ptr<MediaWriter> InitFormatedWriting(int32_t id, OutStream& stream,
                                                               const CodecInst& codec);

}  // namespace kavrel
