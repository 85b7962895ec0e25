// The iLBC storage format (RFC 3952, 4.1): a line that names the frame length, then the frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "media_file/file_codec.h"
#include "media_file/module_file_utility.h"

namespace kavrel {

struct IlbcMode {
  std::string_view headerLine;
  FileCodecKind kind;
  uint32_t frameMs;
  uint32_t frameBytes;
};

/// Null when the stream does not begin with either header line.
const IlbcMode* ReadIlbcHeader(InStream& stream);

/// The reader delivers one frame at a time, beginning with the first that starts after the start
/// point. Null when the file cannot be played.
[[nodiscard]] std::unique_ptr<MediaReader> InitCompressedReading(int32_t id, InStream& stream,
                                                                 PlayRange range);

/// Null for any codec but iLBC with 160 or 240 samples a packet, and when the header cannot be
/// written.
[[nodiscard]] std::unique_ptr<MediaWriter> InitCompressedWriting(int32_t id, OutStream& stream,
                                                                 const CodecInst& codec);

}  // namespace kavrel
