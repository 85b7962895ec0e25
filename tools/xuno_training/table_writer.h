// The trained tables, and their text as a source file.
#pragma once

#include <string>

#include "codecs/xuno/coding/trained_tables.h"
#include "xuno_training/trained_code.h"

namespace kavrel::xuno::training {

struct TrainedTables {
  std::vector<uint16_t> pitchGains;
  std::array<std::array<std::vector<uint16_t>, kPitchSubFrames>, kLagClasses> pitchLags;
  EnvelopeTables envelope{};
  TrainedCode lowerShape;
  TrainedCode lowerGain;
  TrainedCode upperShape12;
  TrainedCode upperShape16;
  TrainedCode upperGain;
};

/// Valid C++, but without line breaks: that is left to the formatter.
std::string SourceText(const TrainedTables& tables);

}  // namespace kavrel::xuno::training
