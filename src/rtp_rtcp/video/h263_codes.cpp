/*
 * Reads H.263 variable-length codes by comparing the next 16 bits with tables that are built at
 * compile time from strings of zeros and ones. A code's place in its table is its meaning, so the
 * order of the entries matters as much as their digits. `Match` does the lookup for all the tables
 * and moves the reader past the code; the public readers turn the index into a type, a pattern, a
 * signed value or an end-of-block flag. Between calls only the reader's position changes.
 */
#include "rtp_rtcp/video/h263_codes.h"

#include <array>
#include <string_view>

namespace kavrel::h263 {
namespace {

constexpr int kWindowBits = 16;

// A code, aligned to the top of a window on the bit stream.
struct Code {
  // "011" becomes mask 0xE000, bits 0x6000 and length 3.
  uint16_t mask = 0;
  uint16_t bits = 0;
  uint8_t length = 0;
};

// Builds a table from codes written as in the standard, with spaces between them.
template <size_t kCount>
constexpr std::array<Code, kCount> Table(std::string_view text) {
  // `kCount` must equal the number of codes in the text. An entry left unfilled keeps mask 0 and
  // length 0 and would match any window without moving the reader. One code too many, or a code of
  // more than 16 digits, does not compile in a constexpr table.
  std::array<Code, kCount> table{};
  size_t index = 0;
  for (const char digit : text) {
    if (digit == ' ') {
      ++index;
      continue;
    }
    Code& code = table[index];
    const auto bit = static_cast<uint16_t>(1 << (kWindowBits - ++code.length));
    code.mask |= bit;
    if (digit == '1') code.bits |= bit;
  }
  return table;
}

// One line for each macroblock type, with the four chrominance patterns in order.
constexpr auto kIntraMcbpc = Table<8>(
    "1 001 010 011 "
    "0001 000001 000010 000011");
// The lines follow the values of `MacroblockType` from `kInter` to `kInter4VQ`, because
// `ReadMcbpc` computes the type from the index.
constexpr auto kInterMcbpc = Table<24>(
    "1 0011 0010 000101 "
    "011 0000111 0000110 000000101 "
    "010 0000101 0000100 00000101 "
    "00011 00000100 00000011 0000011 "
    "000100 000000100 000000011 000000010 "
    "00000000010 0000000001100 0000000001110 0000000001111");
constexpr auto kMcbpcStuffing = Table<1>("000000001");

// The index is the pattern as an intra macroblock means it; for an inter macroblock the caller
// inverts the four bits.
constexpr auto kCbpy = Table<16>(
    "0011 00101 00100 1001 00011 0111 000010 1011 00010 000011 0101 1010 0100 1000 0110 11");

// By magnitude. A sign bit follows all but the first.
constexpr auto kMvd = Table<33>(
    "1 01 001 0001 000011 0000101 0000100 0000011 000001011 000001010 000001001 0000010001 "
    "0000010000 0000001111 0000001110 0000001101 0000001100 0000001011 0000001010 0000001001 "
    "0000001000 0000000111 0000000110 0000000101 0000000100 00000000111 00000000110 00000000101 "
    "00000000100 00000000011 00000000010 000000000011 000000000010");

// A sign bit follows each. Run and level do not matter for finding the end of a block.
constexpr auto kInnerCoefficients = Table<58>(
    "10 1111 010101 0010111 00011111 000100101 000100100 0000100001 0000100000 00000000111 "
    "00000000110 00000100000 110 010100 00011110 0000001111 00000100001 000001010000 1110 "
    "00011101 0000001110 000001010001 01101 000100011 0000001101 01100 000100010 000001010010 "
    "01011 0000001100 000001010011 010011 0000001011 000001010100 010010 0000001010 010001 "
    "0000001001 010000 0000001000 0010110 000001010101 0010101 0010100 00011100 00011011 "
    "000100001 000100000 000011111 000011110 000011101 000011100 000011011 000011010 "
    "00000100010 00000100011 000001010110 000001010111");
constexpr auto kLastCoefficients = Table<44>(
    "0111 000011001 00000000101 001111 00000000100 001110 001101 001100 0010011 0010010 0010001 "
    "0010000 00011010 00011001 00011000 00010111 00010110 00010101 00010100 00010011 000011000 "
    "000010111 000010110 000010101 000010100 000010011 000010010 000010001 0000000111 "
    "0000000110 0000000101 0000000100 00000100100 00000100101 00000100110 00000100111 "
    "000001011000 000001011001 000001011010 000001011011 000001011100 000001011101 000001011110 "
    "000001011111");
constexpr auto kEscape = Table<1>("0000011");
constexpr size_t kEscapedRunAndLevelBits = 6 + 8;

// Passes the code that comes next and returns its place in the table.
std::optional<unsigned> Match(BitReader& reader, std::span<const Code> table) {
  const uint32_t window = reader.Peek(kWindowBits);
  // No code of a table begins another one, so at most one entry fits and the search order does not
  // matter.
  for (unsigned index = 0; index < table.size(); ++index) {
    if ((window & table[index].mask) != table[index].bits) continue;
    if (!reader.Skip(table[index].length)) break;
    return index;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Mcbpc> ReadMcbpc(BitReader& reader, bool interPicture) {
  if (Match(reader, kMcbpcStuffing)) return Mcbpc{kStuffing, 0};
  const auto index = interPicture ? Match(reader, kInterMcbpc) : Match(reader, kIntraMcbpc);
  if (!index) return std::nullopt;
  const unsigned firstType = interPicture ? kInter : kIntra;
  // In an inter picture 00011 is entry 12: 12 / 4 = 3 is `kIntra`, and 12 % 4 = 0 means no coded
  // chrominance blocks.
  return Mcbpc{static_cast<MacroblockType>(firstType + *index / 4), *index % 4};
}

std::optional<unsigned> ReadCbpy(BitReader& reader) { return Match(reader, kCbpy); }

std::optional<int8_t> ReadMvd(BitReader& reader) {
  constexpr int kLargest = 31;
  const std::optional<unsigned> index = Match(reader, kMvd);
  if (!index) return std::nullopt;
  const int magnitude = static_cast<int>(*index);
  // Zero has no sign bit. The bits 0011 are the code 001 for magnitude 2 and a set sign, so -2.
  const int value = magnitude != 0 && reader.Flag() ? -magnitude : magnitude;
  // The table reaches 32, but only -32 is in range.
  if (!reader.Ok() || value > kLargest) return std::nullopt;
  return static_cast<int8_t>(value);
}

std::optional<bool> SkipCoefficient(BitReader& reader) {
  bool last = false;
  size_t trailingBits = 1;
  if (Match(reader, kEscape)) {
    last = reader.Flag();
    // The level of an escaped coefficient carries its own sign, so these 14 bits replace the
    // single sign bit.
    trailingBits = kEscapedRunAndLevelBits;
  } else if (!Match(reader, kInnerCoefficients)) {
    if (!Match(reader, kLastCoefficients)) return std::nullopt;
    last = true;
  }
  if (!reader.Skip(trailingBits)) return std::nullopt;
  return last;
}

}  // namespace kavrel::h263
