/*
 * Converts between Vp8Descriptor and the one to six bytes that stand before the VP8 data in a
 * packet. Read and Write go through the optional fields in the same order, and a change to one
 * needs the same change in the other. A field that is absent keeps its "no" value, and from that
 * value Write decides which presence bits to set.
 */
#include "rtp_rtcp/video/vp8_descriptor.h"

namespace kavrel {
namespace {

// The first byte.
constexpr uint8_t kExtensionBit = 0x80;
constexpr uint8_t kNonReferenceBit = 0x20;
constexpr uint8_t kStartBit = 0x10;
constexpr uint8_t kPartitionMask = 0x0F;

// The extension byte.
constexpr uint8_t kPictureIdBit = 0x80;
constexpr uint8_t kTl0PicIdxBit = 0x40;
constexpr uint8_t kTemporalIdxBit = 0x20;

constexpr uint8_t kLongPictureIdBit = 0x80;
constexpr int kTemporalIdxShift = 5;

}  // namespace

Vp8Descriptor Vp8Descriptor::Read(ByteReader& reader) {
  const uint8_t first = reader.U8();
  Vp8Descriptor descriptor{(first & kStartBit) != 0, static_cast<uint8_t>(first & kPartitionMask)};
  RTPVideoHeaderVP8& fields = descriptor.fields;
  fields.nonReference = (first & kNonReferenceBit) != 0;

  const uint8_t present = (first & kExtensionBit) ? reader.U8() : 0;
  if (present & kPictureIdBit) {
    int id = reader.U8();
    // The top bit only marks the two-byte form and is removed: 0x81 0x02 gives 258.
    if (id & kLongPictureIdBit) id = (id & ~kLongPictureIdBit) << 8 | reader.U8();
    fields.pictureId = static_cast<int16_t>(id);
  }
  if (present & kTl0PicIdxBit) fields.tl0PicIdx = reader.U8();
  // The layer is in the top three bits, so 0x40 means layer 2.
  if (present & kTemporalIdxBit) fields.temporalIdx = reader.U8() >> kTemporalIdxShift;
  return descriptor;
}

void Vp8Descriptor::Write(ByteWriter& writer) const {
  const uint8_t present = (fields.pictureId >= 0 ? kPictureIdBit : 0) |
                          (fields.tl0PicIdx >= 0 ? kTl0PicIdxBit : 0) |
                          (fields.temporalIdx != kNoTemporalIdx ? kTemporalIdxBit : 0);
  writer.U8((present ? kExtensionBit : 0) | (fields.nonReference ? kNonReferenceBit : 0) |
            (beginningOfPartition ? kStartBit : 0) | (partitionId & kPartitionMask));
  if (present) writer.U8(present);
  // Seven bits hold ids up to 127. From 128 on the marker bit and a second byte are needed: 258 is
  // written as 0x8102.
  if (fields.pictureId >= kLongPictureIdBit) {
    writer.U16(kLongPictureIdBit << 8 | fields.pictureId);
  } else if (present & kPictureIdBit) {
    writer.U8(fields.pictureId);
  }
  if (present & kTl0PicIdxBit) writer.U8(fields.tl0PicIdx);
  if (present & kTemporalIdxBit) writer.U8(fields.temporalIdx << kTemporalIdxShift);
}

}  // namespace kavrel
