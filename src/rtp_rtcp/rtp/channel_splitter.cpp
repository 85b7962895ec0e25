#include "rtp_rtcp/rtp/channel_splitter.h"

#include <algorithm>

#include "platform/bit_io.h"
#include "platform/byte_io.h"

namespace kavrel {
namespace {

// Both loops end with the first sample that is missing from the payload or too much for the block.

void ExtractWholeBytes(ByteReader reader, size_t channels, size_t channel, size_t sampleBytes,
                       ByteWriter writer) {
  reader.Skip(channel * sampleBytes);
  while (reader.Ok() && writer.Ok()) {
    writer.Bytes(reader.Take(sampleBytes));
    reader.Skip((channels - 1) * sampleBytes);
  }
}

void ExtractBits(BitReader reader, size_t channels, size_t channel, int sampleBits,
                 BitWriter writer) {
  const size_t samples = reader.RemainingBits() / sampleBits / channels;
  reader.Skip(channel * sampleBits);
  for (size_t i = 0; i < samples && writer.Ok(); ++i) {
    writer.Write(reader.Read(sampleBits), sampleBits);
    reader.Skip((channels - 1) * sampleBits);
  }
}

}  // namespace

bool ExtractChannel(std::span<const uint8_t> payload, size_t channels, size_t channel,
                    int bitsPerSample, std::span<uint8_t> block) {
  std::fill(block.begin(), block.end(), 0);
  if (bitsPerSample == 0) {
    ByteWriter(block).Bytes(payload.subspan(channel * block.size(), block.size()));
  } else if (bitsPerSample == 8 || bitsPerSample == 16) {
    ExtractWholeBytes(ByteReader(payload), channels, channel, bitsPerSample / 8, ByteWriter(block));
  } else if (bitsPerSample < 8) {
    ExtractBits(BitReader(payload), channels, channel, bitsPerSample, BitWriter(block));
  } else {
    return false;
  }
  return true;
}

}  // namespace kavrel
