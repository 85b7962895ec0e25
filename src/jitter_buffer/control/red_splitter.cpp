#include "jitter_buffer/control/red_splitter.h"

#include "platform/byte_io.h"

namespace kavrel::tesva {

// A redundant block's header is F (1 bit, set), payload type (7), timestamp offset (14) and length
// (10). The primary's is F (clear) and its payload type. The blocks follow in the same order.
std::optional<RedBlocks> SplitRed(const Packet& packet) {
  constexpr uint8_t kFollows = 0x80;
  constexpr int kLengthBits = 10;

  ByteReader reader(packet.payload);
  Packet copy = packet;
  copy.redundant = true;
  size_t olderBytes = 0;
  size_t copyBytes = 0;
  uint8_t first = reader.U8();
  for (; first & kFollows; first = reader.U8()) {
    const uint32_t fields = reader.U24();
    olderBytes += copyBytes;
    copyBytes = fields & ((1 << kLengthBits) - 1);
    copy.payloadType = first & ~kFollows;
    copy.timestamp = packet.timestamp - (fields >> kLengthBits);
  }
  reader.Skip(olderBytes);
  copy.payload = reader.Take(copyBytes);
  if (!reader.Ok()) return std::nullopt;

  RedBlocks blocks{packet};
  blocks.primary.payloadType = first;
  blocks.primary.payload = reader.Rest();
  if (copyBytes > 0) blocks.redundant = copy;
  return blocks;
}

}  // namespace kavrel::tesva
