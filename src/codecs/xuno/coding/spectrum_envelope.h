// What whitening has left of a spectrum's shape, as a sixth-order all-pole model. It sets the
// distribution of every spectral value, so it is computed in integers and alike in every build.
#pragma once

#include "codecs/xuno/coding/arithmetic_coder.h"

namespace kavrel::xuno {

inline constexpr int kEnvelopeOrder = 6;
inline constexpr int kEnvelopeBins = 120;
inline constexpr int kReflectionCells = 11;

inline constexpr std::array<int32_t, kReflectionCells + 1> kReflectionBoundariesQ15 = {
    -32768, -31441, -27566, -21458, -13612, -4663, 4663, 13612, 21458, 27566, 31441, 32767};

using BinPowers = std::array<int64_t, kEnvelopeBins>;  ///< Mean squares of Q7 values.
using InversePowers = std::array<int32_t, kEnvelopeBins>;
using Envelope = std::array<uint16_t, kEnvelopeBins>;
using ReflectionsQ15 = std::array<int16_t, kEnvelopeOrder>;

/// The model's reflection coefficients before quantisation.
ReflectionsQ15 FitReflections(const BinPowers& powers);
int ReflectionCell(int16_t reflectionQ15);

struct CodedEnvelope {
  std::array<int, kEnvelopeOrder> cells{};
  int gainIndex = 0;

  static CodedEnvelope Fit(const BinPowers& powers);

  /// About 2^30 over each bin's power.
  InversePowers Inverse() const;

  void Write(XunoBitstream& stream) const;
  [[nodiscard]] bool Read(XunoBitstreamReader& stream);
};

/// The square roots, each at least 1.
Envelope EnvelopeOf(const InversePowers& inverse);

}  // namespace kavrel::xuno
