// Video frames for the tests, and the way to send them.
#pragma once

#include <cstdint>
#include <vector>

#include "endpoint.h"

namespace kavrel::test {

// Random bytes with the MPEG-4 start code in front, and a resynchronisation marker now and then.
inline Bytes Mpeg4Frame(bool key, size_t slices, uint64_t seed = 1) {
  Random random(seed);
  Bytes frame = Hex(key ? "000001b6 10" : "000001b6 50");
  for (size_t slice = 0; slice < slices; ++slice) {
    if (slice > 0) frame.insert(frame.end(), {0, 0, 0x80});
    for (int left = random.Between(20, 150); left > 0; --left)
      frame.push_back(random.Between(1, 255));
  }
  return frame;
}

inline int32_t SendVp8(Endpoint& endpoint, uint32_t timestamp, const Bytes& frame,
                       const std::vector<uint32_t>& partitions,
                       RTPVideoHeaderVP8 fields = {false, kNoPictureId, kNoTl0PicIdx,
                                                   kNoTemporalIdx}) {
  const FragmentationInfo fragments{static_cast<uint16_t>(partitions.size()), {}, partitions};
  const RTPVideoCodecHeader header{.VP8 = fields};
  return endpoint->SendOutgoingData(kVideoFrameKey, kVp8, timestamp, frame.data(),
                                    static_cast<uint32_t>(frame.size()), &fragments, &header);
}

// Leaves that many bytes for the payload of a packet without CSRCs.
inline int32_t SetRoom(Endpoint& endpoint, int room) {
  return endpoint->SetMaxTransferUnit(static_cast<uint16_t>(room + 12 + 28));
}

}  // namespace kavrel::test
