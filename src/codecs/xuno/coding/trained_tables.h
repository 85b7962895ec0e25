// The statistics of speech that the codec relies on. tools/xuno_training writes their values. They
// are part of the packet format: after retraining, old and new builds cannot understand each other.
#pragma once

#include "codecs/xuno/coding/pitch_coding.h"
#include "codecs/xuno/coding/spectrum_envelope.h"
#include "codecs/xuno/coding/transform_code.h"

namespace kavrel::xuno {

struct PitchTables {
  Cdf gains;
  std::array<std::array<Cdf, kPitchSubFrames>, kLagClasses> lags;
};

/// For each reflection coefficient of the spectrum's envelope.
struct EnvelopeTables {
  std::array<std::array<uint16_t, kReflectionCells + 1>, kEnvelopeOrder> cdfs;
  std::array<std::array<int16_t, kReflectionCells>, kEnvelopeOrder> levelsQ15;
};

extern const PitchTables kPitchTables;
extern const EnvelopeTables kEnvelopeTables;

extern const TransformCode kLowerShapeCode;    ///< 6 sub-blocks of 12 + 6 LARs.
extern const TransformCode kLowerGainCode;     ///< 6 sub-blocks of 2 log gains.
extern const TransformCode kUpperShapeCode12;  ///< 2 vectors of 4 LARs.
extern const TransformCode kUpperShapeCode16;  ///< 4 vectors of 4 LARs.
extern const TransformCode kUpperGainCode;     ///< 6 log gains.

}  // namespace kavrel::xuno
