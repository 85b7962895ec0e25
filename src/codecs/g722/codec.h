// The G.722 encoder and decoder in all their modes. The engine itself uses only 64 kbit/s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/g722/band.h"
#include "codecs/g722/filter_bank.h"

namespace kavrel::g722 {

inline constexpr int kOptionEightK = 1;
inline constexpr int kOptionPacked = 2;

struct Format {
  /// 48000 and 56000 bit/s give shorter codes; any other rate counts as 64000.
  static Format For(int bitRate, int options);

  int bitsPerSample = 8;     ///< Of one code: 6, 7 or 8.
  bool packed = false;       ///< Short codes follow each other without gaps, lowest bit first.
  bool eightK = false;       ///< The audio is at 8 kHz and is the lower band itself.
  bool ituTestMode = false;  ///< The audio is pairs of lower and higher band samples.
};

/// One object serves one direction of one stream.
class Codec {
 public:
  Codec() = default;
  explicit Codec(Format format) : _format(format) {}

  /// Returns the number of bytes written. A sample left over from the last whole code is ignored.
  size_t Encode(std::span<const int16_t> speech, uint8_t* payload);

  /// Returns the number of samples written.
  size_t Decode(std::span<const uint8_t> payload, int16_t* speech);

 private:
  size_t SamplesPerCode() const { return _format.eightK && !_format.ituTestMode ? 1 : 2; }

  void ToBands(const int16_t* speech, std::span<BandSamples> bands);
  void FromBands(std::span<const BandSamples> bands, int16_t* speech);
  uint32_t EncodeBands(BandSamples bands);
  BandSamples DecodeBands(uint32_t code);
  uint8_t* WriteCode(uint32_t code, uint8_t* payload);
  [[nodiscard]] bool ReadCode(std::span<const uint8_t>& payload, uint32_t& code);

  Format _format;
  FilterBank _filterBank;
  LowerBand _lower;
  HigherBand _higher;
  uint32_t _bitBuffer = 0;  ///< Bits of a packed stream that do not yet make a byte or a code.
  int _bitCount = 0;
};

}  // namespace kavrel::g722
