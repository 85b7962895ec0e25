#include "codecs/xuno/coding/arithmetic_coder.h"

#include <bit>
#include <utility>

#include "codecs/xuno/coding/logistic.h"

namespace kavrel::xuno {
namespace {

constexpr uint32_t kMinRange = 1u << 24;
constexpr int kCellQ7 = 128;
constexpr int kHalfCellQ7 = kCellQ7 / 2;

/// The point of the interval at which a CDF value lies.
uint32_t Bound(uint32_t range, uint32_t cdfValue) {
  return static_cast<uint32_t>((uint64_t{range} * cdfValue) >> 16);
}

int TerminationBytes(uint32_t range) { return range >= 2 * kMinRange ? 1 : 2; }

uint32_t CdfAtEdge(int edgeQ7, uint16_t envelope) {
  return LogisticCdf(int64_t{edgeQ7} * envelope);
}

}  // namespace

bool XunoBitstream::WriteLogistic(int16_t& valueQ7, uint16_t envelope) {
  while (true) {
    const uint32_t low = CdfAtEdge(valueQ7 - kHalfCellQ7, envelope);
    const uint32_t high = CdfAtEdge(valueQ7 + kHalfCellQ7, envelope);
    if (high > low + 1) {
      Narrow(low, high);
      return _size < kFullBytes;
    }
    valueQ7 = static_cast<int16_t>(valueQ7 > 0 ? valueQ7 - kCellQ7 : valueQ7 + kCellQ7);
  }
}

void XunoBitstream::Terminate() {
  const int bytes = TerminationBytes(_range);
  AddToLow(1u << (32 - 8 * bytes));
  for (int i = 0; i < bytes; ++i) ShiftOutByte();
}

void XunoBitstream::Narrow(uint32_t cdfLow, uint32_t cdfHigh) {
  const uint32_t low = Bound(_range, cdfLow) + 1;
  _range = Bound(_range, cdfHigh) - low;
  AddToLow(low);
  for (; _range < kMinRange; _range <<= 8) ShiftOutByte();
}

void XunoBitstream::AddToLow(uint32_t amount) {
  _low += amount;
  bool carry = _low < amount;
  for (int i = _size - 1; carry && i >= 0; --i) carry = ++_bytes[i] == 0;
}

// A stream that reaches the end of the buffer is over every limit, and is never sent.
void XunoBitstream::ShiftOutByte() {
  if (_size < kMaxStreamBytes) _bytes[_size++] = static_cast<uint8_t>(_low >> 24);
  _low <<= 8;
}

XunoBitstreamReader::XunoBitstreamReader(std::span<const uint8_t> bytes) : _bytes(bytes) {
  for (size_t i = 0; i < sizeof _value; ++i) ShiftInByte();
}

std::optional<int> XunoBitstreamReader::ReadFrom(int startEntry, Cdf cdf) {
  int entry = startEntry;
  if (IsAbove(cdf[entry])) {
    while (entry + 1 < std::ssize(cdf) && IsAbove(cdf[entry + 1])) ++entry;
  } else {
    do {
      --entry;
    } while (entry >= 0 && !IsAbove(cdf[entry]));
  }
  return Accept(entry, cdf);
}

std::optional<int> XunoBitstreamReader::ReadByBisection(Cdf cdf) {
  // The table counts as padded to a power of two with its last value.
  int below = -1;
  for (auto step = static_cast<int>(std::bit_floor(cdf.size())); step > 0; step /= 2) {
    if (IsAbove(cdf[std::min<size_t>(below + step, cdf.size() - 1)])) below += step;
  }
  return Accept(below, cdf);
}

std::optional<int16_t> XunoBitstreamReader::ReadLogistic(uint16_t envelope, int ditherQ7) {
  // From the upper edge of the cell around zero, on until an edge lies on the value's other side.
  // Empty cells are passed over: with the rounding in the tails, a coded cell may lie beyond one.
  int edge = kHalfCellQ7 - ditherQ7;
  uint32_t atEdge = CdfAtEdge(edge, envelope);
  const bool upward = IsAbove(atEdge);
  const int step = upward ? kCellQ7 : -kCellQ7;
  uint32_t atPrevious = 0;
  do {
    edge += step;
    if (!std::in_range<int16_t>(edge - step / 2)) return std::nullopt;
    atPrevious = std::exchange(atEdge, CdfAtEdge(edge, envelope));
  } while (IsAbove(atEdge) == upward);

  Narrow(std::min(atPrevious, atEdge), std::max(atPrevious, atEdge));
  return static_cast<int16_t>(edge - step / 2);
}

int XunoBitstreamReader::BytesUsed() const {
  return _bytesRead - static_cast<int>(sizeof _value) + TerminationBytes(_range);
}

bool XunoBitstreamReader::IsAbove(uint32_t cdfValue) const {
  return _value > Bound(_range, cdfValue);
}

std::optional<int> XunoBitstreamReader::Accept(int symbol, Cdf cdf) {
  if (symbol < 0 || symbol + 1 >= std::ssize(cdf)) return std::nullopt;
  Narrow(cdf[symbol], cdf[symbol + 1]);
  return symbol;
}

// One count is at least 256 wide, so the range never becomes 0.
void XunoBitstreamReader::Narrow(uint32_t cdfLow, uint32_t cdfHigh) {
  const uint32_t low = Bound(_range, cdfLow) + 1;
  _range = Bound(_range, cdfHigh) - low;
  _value -= low;
  for (; _range < kMinRange; _range <<= 8) ShiftInByte();
}

void XunoBitstreamReader::ShiftInByte() {
  _value = _value << 8 | _bytes.U8();
  ++_bytesRead;
}

}  // namespace kavrel::xuno
