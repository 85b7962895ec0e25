// The VP8 payload descriptor, in the form of the early drafts of RFC 7741: a 4-bit partition
// number, a 3-bit temporal layer and no key index.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/byte_io.h"
#include "platform/media_records.h"

namespace kavrel {

inline constexpr size_t kMaxVp8Partitions = 16;

struct Vp8Descriptor {
  /// A read past the end shows in the reader.
  static Vp8Descriptor Read(ByteReader& reader);
  void Write(ByteWriter& writer) const;

  bool beginningOfPartition = false;
  uint8_t partitionId = 0;
  RTPVideoHeaderVP8 fields{false, kNoPictureId, kNoTl0PicIdx, kNoTemporalIdx};
};

}  // namespace kavrel
