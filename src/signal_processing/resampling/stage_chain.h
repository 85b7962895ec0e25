// One channel of the Resampler: the stages that a ratio needs, and their states.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "signal_processing/resampling/block_converters.h"
#include "signal_processing/resampling/half_band.h"

namespace kavrel {

class StageChain {
 public:
  /// Input is converted in chunks, so that fixed buffers serve any length.
  static constexpr int kMaxChunkIn = 480;
  static constexpr int kMaxChunkOut = 960;
  static constexpr size_t kMaxStages = 3;

  struct Stage;

  struct Recipe {
    int ratioIn = 1;
    int ratioOut = 1;
    int inputMultiple = 1;
    std::array<const Stage*, kMaxStages> stages{};  // Null after the last; none at all copies.
  };

  /// A fresh chain, or nothing for an unsupported ratio or a rate that is not positive.
  static std::optional<StageChain> ForRates(int inFreqHz, int outFreqHz);

  bool Accepts(int length) const { return length >= 0 && length % _recipe.inputMultiple == 0; }
  int64_t OutputLength(int length) const {
    return int64_t{length} * _recipe.ratioOut / _recipe.ratioIn;
  }
  int ChunkLength() const;

  /// Converts a length that the chain accepts.
  void Convert(const int16_t* in, int length, int16_t* out);

 private:
  void ConvertChunk(const int16_t* in, int length, int16_t* out);
  int RunStage(size_t index, const int16_t* in, int length, int16_t* out);

  Recipe _recipe;
  std::array<HalfBandState, kMaxStages> _halfBandStates{};
  ConverterState _converterState;  ///< No recipe has more than one block converter.
};

}  // namespace kavrel
