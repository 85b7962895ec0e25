/*
 * Writes an H.263 picture bit by bit from fixed code words, with random choices between them, and
 * notes the bit positions of its GOBs and macroblocks. Encode walks the GOBs in order, puts a
 * header before every gobsPerHeader-th one, and lets Macroblock write the rest. An encoder serves
 * for one picture, since its bits and its notes only grow, so MakeH263Picture builds a new one for
 * each call.
 */
#include "h263_picture.h"

#include <string_view>
#include <utility>

#include "platform/bit_io.h"

namespace kavrel::test {
namespace {

class Encoder {
 public:
  Encoder(const H263Options& options, uint64_t seed) : _options(options), _random(seed) {}

  H263Picture Encode() {
    const int gobs = _options.format == 2 ? 9 : 18;
    const int perGob = _options.format == 2 ? 11 : 22;
    for (int gob = 0; gob < gobs; ++gob) {
      const bool header = gob % _options.gobsPerHeader == 0;
      if (header && _options.alignGobs) Align();
      // Taken after the alignment and before the header, so padding bits belong to no macroblock
      // but a header belongs to the one behind it.
      size_t startBit = _bits.BitPosition();
      if (header) Header(gob);
      for (int i = 0; i < perGob; ++i) {
        H263Picture::Macroblock macroblock = Macroblock();
        macroblock.startBit = startBit;
        macroblock.endBit = startBit = _bits.BitPosition();
        _picture.macroblocks.push_back(macroblock);
      }
    }
    if (_options.endOfSequence) {
      Align();
      StartCode(31);
    }
    _picture.bytes.assign(_bits.Written().begin(), _bits.Written().end());
    return _picture;
  }

 private:
  void Put(std::string_view code) {
    for (const char digit : code) {
      if (digit != ' ') _bits.Flag(digit == '1');
    }
  }

  // At bit 13 this writes three zeros, at bit 16 none. The negation counts on unsigned arithmetic.
  void Align() { _bits.Write(0, static_cast<int>(-_bits.BitPosition() % 8)); }

  void StartCode(int number) {
    _bits.Write(1, 17);
    _bits.Write(number, 5);
  }

  void Header(int gob) {
    _picture.gobStartBits.push_back(_bits.BitPosition());
    StartCode(gob);
    if (gob == 0) {
      Put("00000001 10000");  // temporal reference and flags
      _bits.Write(_options.format, 3);
      Put(_options.inter ? "10000" : "00000");
      _bits.Write(H263Picture::kQuant, 5);
      Put("0 111111111 0");  // no CPM, one supplemental byte
    } else {
      Put("01");
      // A different quantizer for each GOB shows whether a reader took it from the right header.
      // The largest, 13 + 17 = 30, still fits the five bits.
      _bits.Write(H263Picture::kQuant + gob, 5);
    }
  }

  int Vector() {
    constexpr std::pair<int, std::string_view> kCodes[] = {
        {0, "1"}, {1, "010"}, {-1, "011"}, {-7, "00000111"}, {31, "0000000000110"}};
    const auto& [value, code] = kCodes[_random.Between(0, 4)];
    Put(code);
    return value;
  }

  void Coefficients() {
    constexpr std::string_view kInner[] = {"101", "11110", "0000010101111",
                                           "0000011 0 100001 01010101"};
    for (int left = _random.Between(0, 12); left > 0; --left) Put(kInner[_random.Between(0, 3)]);
    // A block must end with a code whose "last" flag is set, here a short one or an escape.
    Put(_random.Chance(0.8) ? "01111" : "0000011 1 100001 01010101");
  }

  H263Picture::Macroblock Macroblock() {
    H263Picture::Macroblock macroblock{};
    if (_random.Chance(0.05)) Put(_options.inter ? "0 000000001" : "000000001");  // stuffing
    if (_options.inter) {
      const bool skipped = _random.Chance(0.2);
      _bits.Flag(skipped);
      // A skipped macroblock is this single bit, and its vector stays zero.
      if (skipped) return macroblock;
    }

    // The first two luminance blocks and the last chrominance block are coded.
    const bool intra = !_options.inter || _random.Chance(0.2);
    if (intra) {
      Put(_options.inter ? "00000100 0100" : "000001 0100 11");
    } else {
      Put("0000111 1001 11");
      macroblock.horizontal = Vector();
      macroblock.vertical = Vector();
    }
    for (int block = 0; block < 6; ++block) {
      // The low bit is always set, because H.263 forbids the values 0 and 128 here.
      if (intra) _bits.Write(_random.Between(0, 127) << 1 | 1, 8);
      // Must agree with the coded block pattern in the bits above, or a decoder loses its place.
      if (block < 2 || block == 5) Coefficients();
    }
    return macroblock;
  }

  const H263Options _options;
  Random _random;
  Bytes _buffer = Bytes(100000);
  // Writes into _buffer, which therefore has to be declared first.
  BitWriter _bits{_buffer};
  H263Picture _picture;
};

}  // namespace

H263Picture MakeH263Picture(const H263Options& options, uint64_t seed) {
  return Encoder(options, seed).Encode();
}

}  // namespace kavrel::test
