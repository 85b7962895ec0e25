// The checked reader and writer for bit fields, most significant bit first. As with their byte
// twins, an access that does not fit reads 0 or writes nothing and makes Ok() false for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel {

/// A bit position in a buffer of `Byte`s.
template <typename Byte>
class BitCursor {
 public:
  constexpr explicit BitCursor(std::span<Byte> buffer) : _buffer(buffer) {}

  constexpr bool Ok() const { return _ok; }
  constexpr size_t BitPosition() const { return _position; }
  constexpr size_t RemainingBits() const { return _ok ? _buffer.size() * 8 - _position : 0; }

 protected:
  constexpr bool Advance(size_t bits) {
    _ok = _ok && bits <= RemainingBits();
    if (_ok) _position += bits;
    return _ok;
  }

  std::span<Byte> _buffer;
  size_t _position = 0;
  bool _ok = true;
};

class BitReader : public BitCursor<const uint8_t> {
 public:
  using BitCursor::BitCursor;

  /// The next 0 to 32 bits without moving. Bits past the end are zeros and no failure, so that a
  /// variable-length code can be looked up by its longest form.
  constexpr uint32_t Peek(int bits) const {
    constexpr size_t kWindowBytes = 5;
    const size_t first = _position / 8;
    uint64_t window = 0;
    for (size_t i = first; i < first + kWindowBytes; ++i) {
      window = window << 8 | (i < _buffer.size() ? _buffer[i] : 0);
    }
    const size_t unused = kWindowBytes * 8 - _position % 8 - bits;
    return static_cast<uint32_t>((window >> unused) & ((uint64_t{1} << bits) - 1));
  }

  constexpr uint32_t Read(int bits) {
    const uint32_t value = Peek(bits);
    return Advance(bits) ? value : 0;
  }

  constexpr bool Flag() { return Read(1) != 0; }
  constexpr bool Skip(size_t bits) { return Advance(bits); }
};

class BitWriter : public BitCursor<uint8_t> {
 public:
  using BitCursor::BitCursor;

  /// Writes the low 0 to 32 bits of `value`. The unused bits of the last byte are zeros.
  constexpr void Write(uint32_t value, int bits) {
    size_t at = _position;
    if (!Advance(bits)) return;
    for (; bits-- > 0; ++at) {
      if (at % 8 == 0) _buffer[at / 8] = 0;
      _buffer[at / 8] |= static_cast<uint8_t>(((value >> bits) & 1) << (7 - at % 8));
    }
  }

  constexpr void Flag(bool value) { Write(value ? 1 : 0, 1); }

  /// The bytes written so far, a partly filled last one included.
  constexpr std::span<uint8_t> Written() const { return _buffer.first((_position + 7) / 8); }
};

}  // namespace kavrel
