// The checked reader through which all outside bytes pass, and its twin for writing.
//
// Neither ever leaves its buffer. An access that does not fit reads 0 or writes nothing, and makes
// Ok() false for good, so a parser can take a whole header and test once. Numbers are in network
// order unless the name ends in Le.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel {

/// A position in a buffer of `Byte`s.
template <typename Byte>
class ByteCursor {
 public:
  constexpr explicit ByteCursor(std::span<Byte> buffer) : _buffer(buffer) {}

  constexpr bool Ok() const { return _ok; }
  constexpr size_t Position() const { return _position; }
  constexpr size_t Remaining() const { return _ok ? _buffer.size() - _position : 0; }

  /// What lies ahead, without moving.
  constexpr std::span<Byte> Rest() const { return _buffer.subspan(_position, Remaining()); }

  /// Moves past the next `count` bytes and returns them; empty if there are fewer.
  constexpr std::span<Byte> Take(size_t count) {
    if (count > Remaining()) {
      _ok = false;
      return {};
    }
    _position += count;
    return _buffer.subspan(_position - count, count);
  }

  constexpr bool Skip(size_t count) {
    Take(count);
    return _ok;
  }

 protected:
  std::span<Byte> _buffer;
  size_t _position = 0;
  bool _ok = true;
};

class ByteReader : public ByteCursor<const uint8_t> {
 public:
  using ByteCursor::ByteCursor;

  constexpr uint8_t U8() { return static_cast<uint8_t>(BigEndian(1)); }
  constexpr uint16_t U16() { return static_cast<uint16_t>(BigEndian(2)); }
  constexpr uint32_t U24() { return BigEndian(3); }
  constexpr uint32_t U32() { return BigEndian(4); }
  constexpr uint16_t U16Le() { return static_cast<uint16_t>(LittleEndian(2)); }
  constexpr uint32_t U32Le() { return LittleEndian(4); }

 private:
  constexpr uint32_t BigEndian(size_t size) {
    uint32_t value = 0;
    for (const uint8_t byte : Take(size)) value = value << 8 | byte;
    return value;
  }

  constexpr uint32_t LittleEndian(size_t size) {
    const auto bytes = Take(size);
    uint32_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) value |= uint32_t{bytes[i]} << (8 * i);
    return value;
  }
};

class ByteWriter : public ByteCursor<uint8_t> {
 public:
  using ByteCursor::ByteCursor;

  /// Each writes the low bits of `value`.
  constexpr void U8(uint32_t value) { BigEndian(value, 1); }
  constexpr void U16(uint32_t value) { BigEndian(value, 2); }
  constexpr void U24(uint32_t value) { BigEndian(value, 3); }
  constexpr void U32(uint32_t value) { BigEndian(value, 4); }
  constexpr void U16Le(uint32_t value) { LittleEndian(value, 2); }
  constexpr void U32Le(uint32_t value) { LittleEndian(value, 4); }

  constexpr void Bytes(std::span<const uint8_t> bytes) {
    const auto target = Take(bytes.size());
    if (!target.empty()) std::copy(bytes.begin(), bytes.end(), target.begin());
  }

  constexpr void Zeros(size_t count) {
    for (uint8_t& byte : Take(count)) byte = 0;
  }

  /// Everything written so far. A length field is filled in later through a second writer on it.
  constexpr std::span<uint8_t> Written() const { return _buffer.first(_position); }

  /// Drops what was written after `position`, and a failure with it.
  constexpr void Truncate(size_t position) {
    _position = std::min(position, _position);
    _ok = true;
  }

 private:
  constexpr void BigEndian(uint32_t value, size_t size) {
    for (uint8_t& byte : Take(size)) byte = static_cast<uint8_t>(value >> (8 * --size));
  }

  constexpr void LittleEndian(uint32_t value, size_t size) {
    for (uint8_t& byte : Take(size)) {
      byte = static_cast<uint8_t>(value);
      value >>= 8;
    }
  }
};

/// The bytes behind an interface's pointer and count. Empty for null or a negative count.
inline std::span<const uint8_t> AsBytes(const void* data, int64_t size) {
  if (!data || size < 0) return {};
  return {static_cast<const uint8_t*>(data), static_cast<size_t>(size)};
}

inline std::span<uint8_t> AsWritableBytes(void* data, int64_t size) {
  if (!data || size < 0) return {};
  return {static_cast<uint8_t*>(data), static_cast<size_t>(size)};
}

}  // namespace kavrel
