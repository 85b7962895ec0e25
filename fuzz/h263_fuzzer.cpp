// Frames into the H.263 reader, and into the packetisers that trust what it finds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_clock.h"
#include "rtp_rtcp/video/h263_information.h"
#include "rtp_rtcp/video/h263_packetizers.h"

namespace kavrel {
namespace {

void CheckPayloads(const PacketizedFrame& payloads, std::span<const uint8_t> frame, size_t room) {
  if (!payloads) return;
  for (const VideoPayload& payload : *payloads) {
    if (payload.data.empty() || payload.headerBytes + payload.data.size() > room) std::abort();
  }
  if (&payloads->back().data.back() != &frame.back()) std::abort();
}

void Read(std::span<const uint8_t> frame, size_t room) {
  H263Information information;
  // A failure forgets the frame, so each GOB gets a fresh start.
  for (size_t gob = 0; information.GetInfo(frame) && information.GOBStartMB(gob) >= 0; ++gob) {
    information.GetMBInfo(gob);
  }
  CheckPayloads(PacketizeH263(frame, room), frame, room);
  CheckPayloads(PacketizeH263Plus(frame, room), frame, room);
}

}  // namespace
}  // namespace kavrel

// The first byte is the room of a packet, and the rest follows a picture start code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kavrel::test::FuzzClock clock;
  std::vector<uint8_t> frame(size + 2);
  frame[2] = 0x80;
  std::copy(data + 1, data + size, frame.begin() + 3);
  kavrel::Read(frame, data[0]);
  return 0;
}
