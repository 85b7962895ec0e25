// The 32-bit arithmetic coder behind every stream. It is all integer, so any two builds agree, and
// the reader can tell exactly how many bytes the writer produced.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_io.h"

namespace kavrel::xuno {

/// A cumulative distribution: rises from 0 to 65535, and symbol s owns cdf[s] up to cdf[s + 1].
using Cdf = std::span<const uint16_t>;

inline constexpr int kMaxStreamBytes = 600;

/// A stream being written. Copy it to be able to go back.
class XunoBitstream {
 public:
  /// Spectra stop here, which leaves room for the parameters of another frame.
  static constexpr int kFullBytes = 400;

  void Write(int symbol, Cdf cdf) { Narrow(cdf[symbol], cdf[symbol + 1]); }

  /// Writes a value that has a cell 128 wide in a logistic distribution, which is the narrower the
  /// larger `envelope` (at least 1) is. A value too improbable to code is moved toward zero. False
  /// if the stream is full.
  [[nodiscard]] bool WriteLogistic(int16_t& valueQ7, uint16_t envelope);

  /// Adds the one or two bytes that make the stream decodable whatever follows it.
  void Terminate();

  int Size() const { return _size; }
  std::span<const uint8_t> Bytes() const { return std::span(_bytes).first(_size); }

  /// The reader has the same value at the same point.
  uint32_t Range() const { return _range; }

 private:
  void Narrow(uint32_t cdfLow, uint32_t cdfHigh);
  void AddToLow(uint32_t amount);
  void ShiftOutByte();

  std::array<uint8_t, kMaxStreamBytes> _bytes{};
  int _size = 0;
  uint32_t _range = UINT32_MAX;  ///< The width of the interval, minus one.
  uint32_t _low = 0;
};

/// Bytes past the end read as 0. A read gives nothing if no writer could have produced the stream.
class XunoBitstreamReader {
 public:
  explicit XunoBitstreamReader(std::span<const uint8_t> bytes);

  /// Walks the table from a guess, which only saves time.
  [[nodiscard]] std::optional<int> ReadFrom(int startEntry, Cdf cdf);

  /// For large alphabets.
  [[nodiscard]] std::optional<int> ReadByBisection(Cdf cdf);

  /// The values that can occur are multiples of 128 minus the dither.
  [[nodiscard]] std::optional<int16_t> ReadLogistic(uint16_t envelope, int ditherQ7);

  /// The length of the stream, had it been terminated here.
  int BytesUsed() const;

  uint32_t Range() const { return _range; }

 private:
  bool IsAbove(uint32_t cdfValue) const;
  [[nodiscard]] std::optional<int> Accept(int symbol, Cdf cdf);
  void Narrow(uint32_t cdfLow, uint32_t cdfHigh);
  void ShiftInByte();

  ByteReader _bytes;
  int _bytesRead = 0;
  uint32_t _range = UINT32_MAX;
  uint32_t _value = 0;  ///< Relative to the interval's low end.
};

}  // namespace kavrel::xuno
