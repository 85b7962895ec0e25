// Makes well-formed H.263 pictures of random content, and remembers where their parts lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/signals.h"

namespace kavrel::test {

struct H263Options {
  int format = 2;  // 2 is QCIF, 3 is CIF.
  bool inter = false;
  int gobsPerHeader = 1;
  bool alignGobs = false;
  bool endOfSequence = false;
};

struct H263Picture {
  struct Macroblock {
    size_t startBit;  // The first of a GOB starts with the header.
    size_t endBit;
    int horizontal;
    int vertical;
  };

  static constexpr int kQuant = 13;

  Bytes bytes;
  std::vector<size_t> gobStartBits;
  std::vector<Macroblock> macroblocks;
};

H263Picture MakeH263Picture(const H263Options& options, uint64_t seed = 1);

}  // namespace kavrel::test
