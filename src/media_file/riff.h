// What WAV and AVI files have in common: RIFF chunks and the description of an audio stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvane/types.h"
#include "platform/byte_io.h"
#include "platform/trace.h"

namespace kavrel {

/// A four-character code as the little-endian number that a file holds.
constexpr uint32_t FourCc(std::string_view code) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(code[i])} << (8 * i);
  return value;
}

struct ChunkHeader {
  static constexpr size_t kBytes = 8;

  uint32_t id = 0;
  uint32_t size = 0;  ///< without the header and the byte that pads an odd size

  static ChunkHeader Read(ByteReader& reader) { return {reader.U32Le(), reader.U32Le()}; }

  void Write(ByteWriter& writer) const {
    writer.U32Le(id);
    writer.U32Le(size);
  }
};

/// The first 16 bytes of a WAV file's "fmt " chunk or an AVI audio stream's "strf" chunk.
struct WaveFormat {
  static constexpr size_t kBytes = 16;
  static constexpr uint16_t kPcm = 1;
  static constexpr uint16_t kALaw = 6;
  static constexpr uint16_t kMuLaw = 7;

  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;

  /// How L16, PCMU or PCMA is stored; none for other codecs. G.711 is always written as 8 kHz.
  [[nodiscard]] static std::optional<WaveFormat> ForCodec(const CodecInst& codec,
                                                          uint16_t channels);
  static WaveFormat Read(ByteReader& reader);
  void Write(ByteWriter& writer) const;

  uint32_t BytesPerSample() const { return bitsPerSample / 8U; }
};

/// The codec that plays `format`; none, after a trace, when it cannot be played. A 10 ms block
/// holds whole samples, so 11025, 22050 and 44100 Hz are carried as 11000, 22000 and 44000 Hz.
/// 8-bit PCM is named "L16" too, and shows only in the bit rate.
[[nodiscard]] std::optional<CodecInst> InitWavCodec(const WaveFormat& format, const Tracer& trace);

}  // namespace kavrel
