#include "rtp_rtcp/video/plain_packetizers.h"

#include <algorithm>

namespace kavrel {
namespace {

// `cut` tells how much of a rest that does not fit goes into the next packet; 0 when it cannot say.
template <typename Cut>
PacketizedFrame CutFrame(std::span<const uint8_t> frame, size_t room, Cut cut) {
  std::vector<VideoPayload> payloads;
  while (!frame.empty()) {
    const size_t length = frame.size() <= room ? frame.size() : cut(frame);
    if (length == 0) return std::nullopt;
    payloads.push_back({.data = frame.first(length)});
    frame = frame.subspan(length);
  }
  return payloads;
}

}  // namespace

PacketizedFrame PacketizeGeneric(std::span<const uint8_t> frame, size_t room) {
  return CutFrame(frame, room, [room](std::span<const uint8_t>) { return room; });
}

PacketizedFrame PacketizeMpeg4(std::span<const uint8_t> frame, size_t room) {
  return CutFrame(frame, room, [room](std::span<const uint8_t> rest) -> size_t {
    // Both kinds of code begin with two zero bytes. The last one within reach fills the packet
    // best.
    const size_t leavingEnough = rest.size() - std::min(rest.size(), kMinMpeg4PayloadBytes);
    for (size_t at = std::min(room, leavingEnough); at >= kMinMpeg4PayloadBytes; --at) {
      if (rest[at] == 0 && rest[at + 1] == 0) return at;
    }
    return 0;
  });
}

}  // namespace kavrel
