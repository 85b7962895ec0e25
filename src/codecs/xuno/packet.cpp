/*
 * Writes a packet as the lower band's stream plus at most one length-prefixed chunk, and takes
 * such chunks apart again on reception. Writing fixes the final length first, because the chunk's
 * length byte precedes the padding, and computes the checksum last, because it covers the padding.
 * Reading walks over the chunks by their lengths but looks only into the first for an upper band.
 */
#include "codecs/xuno/packet.h"

#include <algorithm>
#include <array>
#include <random>

#include "platform/trace.h"

namespace kavrel::xuno {
namespace {

constexpr int kMaxChunks = 10;

constinit const Tracer trace(kTraceAudioCoding);

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint32_t remainder = byte << 24;
    // The polynomial is applied whenever the top bit is shifted out: byte 1 reaches the top after
    // seven shifts, and the eighth leaves 0x04C11DB7.
    for (int bit = 0; bit < 8; ++bit) remainder = remainder << 1 ^ (remainder >> 31) * 0x04C11DB7;
    table[byte] = remainder;
  }
  return table;
}();

/// Random, so that a link which compresses has to carry all of it.
void WritePadding(ByteWriter& writer, int bytes) {
  if (bytes == 0) return;
  // Seeded from the packet so far, so equal packets get equal padding.
  std::minstd_rand random(Crc32(writer.Written()));
  // The length counts itself; one byte of padding is just the value 1.
  writer.U8(bytes);
  for (int i = 1; i < bytes; ++i) writer.U8(static_cast<uint8_t>(random() >> 16));
}

std::span<const uint8_t> CheckedContent(std::span<const uint8_t> chunk) {
  // Framing is the length byte and four checksum bytes, so a chunk of five or fewer has no
  // content.
  if (chunk.size() <= kUpperBandFramingBytes) return {};
  ByteReader reader(chunk.subspan(1));
  const auto content = reader.Take(chunk.size() - kUpperBandFramingBytes);
  return reader.U32() == Crc32(content) ? content : std::span<const uint8_t>();
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = UINT32_MAX;
  for (const uint8_t byte : bytes) crc = crc << 8 ^ kCrcTable[crc >> 24 ^ byte];
  return ~crc;
}

bool PacketParts::HasUpperBand() const {
  return !upperBand.empty() && upperBand.size() + kUpperBandFramingBytes <= kMaxChunkBytes;
}

int PacketParts::UnpaddedBytes() const {
  return static_cast<int>(lowerBand.size() +
                          (HasUpperBand() ? upperBand.size() + kUpperBandFramingBytes : 0));
}

int PacketParts::Write(std::span<uint8_t> packet, int minBytes) const {
  const int lowerBytes = static_cast<int>(lowerBand.size());
  // HasUpperBand keeps the lower bound from exceeding the upper. With 100 and 50 bytes of streams,
  // 155 are needed; a minimum of 200 adds 45 of padding, and 400 is cut to 355.
  const int length = std::clamp(minBytes, UnpaddedBytes(), lowerBytes + kMaxChunkBytes);
  ByteWriter writer(packet);
  writer.Bytes(lowerBand);
  if (HasUpperBand()) {
    writer.U8(length - lowerBytes);
    writer.Bytes(upperBand);
  }
  WritePadding(writer, length - UnpaddedBytes());
  // Skips the length byte, as CheckedContent does.
  if (HasUpperBand()) writer.U32(Crc32(writer.Written().subspan(lowerBytes + 1)));
  return length;
}

std::optional<ReceivedChunks> ReceivedChunks::Read(std::span<const uint8_t> bytes) {
  ByteReader reader(bytes);
  ReceivedChunks chunks;
  for (int count = 0; reader.Remaining() > 0; ++count) {
    if (count == kMaxChunks) {
      trace.Debug("xUNO: more than %d chunks after the lower band", kMaxChunks);
      return std::nullopt;
    }
    const size_t left = reader.Remaining();
    const uint8_t length = reader.Rest().front();
    const auto chunk = reader.Take(length);
    // A length of zero ends here too; it would never advance the reader.
    if (chunk.empty()) {
      trace.Debug("xUNO: chunk %d gives its length as %u, but %zu bytes are left", count, length,
                  left);
      return std::nullopt;
    }
    // Later chunks must have valid lengths, but their content is ignored. A chunk of pure padding
    // normally fails the checksum, which leaves `any` true and the upper band empty.
    if (count == 0) chunks = {true, CheckedContent(chunk)};
  }
  return chunks;
}

bool ReceivedChunks::UpperBandEndsAfter(int streamBytes) const {
  const auto rest = std::ssize(upperBand) - streamBytes;
  // The byte after the stream has to be a padding length that reaches exactly to the end, as
  // WritePadding writes it.
  return rest == 0 || (rest > 0 && upperBand[streamBytes] == rest);
}

}  // namespace kavrel::xuno
