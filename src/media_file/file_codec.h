// The audio codecs that media files can hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvane/types.h"

namespace kavrel {

/// The first byte of a pre-encoded file, so the values are fixed.
enum class FileCodecKind : uint8_t {
  kNone = 0,
  kXuno16kHz = 1,
  kXuno32kHz = 2,
  kL16At8kHz = 4,
  kL16At16kHz = 5,
  kL16At32kHz = 6,
  kPcmu = 7,
  kPcma = 8,
  kIlbc20Ms = 9,
  kIlbc30Ms = 10,
  kG722 = 11,
};

/// kNone for a codec, rate or packet size that no file can hold.
FileCodecKind KindOfCodec(const CodecInst& codec);

/// Compares without regard to case.
bool CodecIsNamed(const CodecInst& codec, std::string_view name);
inline bool IsL16(const CodecInst& codec) { return CodecIsNamed(codec, "L16"); }
inline bool IsG711(const CodecInst& codec) {
  return CodecIsNamed(codec, "PCMU") || CodecIsNamed(codec, "PCMA");
}

/// Single G.711 codes to and from samples, by the law that `kind` names.
int16_t ExpandG711(FileCodecKind kind, uint8_t code);
uint8_t CompressG711(FileCodecKind kind, int16_t sample);

/// The rounded mean that stands for a stereo pair in a mono file.
constexpr int MixDown(int left, int right) { return (left + right + 1) >> 1; }

}  // namespace kavrel
