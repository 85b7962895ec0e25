// The recordings that the codec is trained on.
#pragma once

#include <vector>

#include "codecs/xuno/frame.h"

namespace kavrel::xuno::training {

/// One band of a recording, and the rate at which it is to be coded.
struct Clip {
  std::vector<Frame> frames;
  int rateBps = 0;
};

struct Corpus {
  std::vector<Clip> lowerBand;
  std::vector<Clip> upperBand;
};

/// The same on every run. Throws if a package is missing.
Corpus LoadCorpus();

}  // namespace kavrel::xuno::training
