/*
 * Converts overlapping pairs of blocks to 65-bin spectra and back in 16-bit arithmetic. Analyse
 * scales its input up by q bits, and the spectrum carries q along so that Synthesiser can take it
 * out again. Both directions apply the same window; its squared halves add up to nearly one, so
 * overlap-add restores the level. A Synthesiser holds half a window between calls, so it needs the
 * spectra of one stream in order, each a block after the last.
 */
#include "audio_processing/aecm/spectrum.h"

#include <cstdlib>

#include "signal_processing/signal_processing.h"

namespace kavrel::aecm {
namespace {

constexpr int kFftOrder = 7;
constexpr int kAccurateFft = 1;

// The rising half of the window. It is close to a quarter sine, but follows no formula exactly.
constexpr std::array<int16_t, kBins> kHalfWindowQ14 = {
    0,     399,   798,   1196,  1594,  1990,  2386,  2780,  3172,  3562,  3951,  4337,  4720,
    5101,  5478,  5853,  6224,  6591,  6954,  7313,  7668,  8019,  8364,  8705,  9040,  9370,
    9695,  10013, 10326, 10633, 10933, 11227, 11514, 11795, 12068, 12335, 12594, 12845, 13089,
    13325, 13553, 13773, 13985, 14189, 14384, 14571, 14749, 14918, 15079, 15231, 15373, 15506,
    15631, 15746, 15851, 15947, 16034, 16111, 16179, 16237, 16286, 16325, 16354, 16373, 16384};

using ComplexBuffer = std::array<int16_t, 2 * kFftSize>;  // Real and imaginary parts in turn.

// The falling half mirrors the rising one: index 64 reads the peak, 16384, and index 127 reads
// entry 1, which is 399.
int WindowQ14(size_t i) { return kHalfWindowQ14[i < kBlockSize ? i : kFftSize - i]; }

uint16_t Magnitude(int re, int im) {
  if (re == 0 || im == 0) return static_cast<uint16_t>(std::abs(re + im));
  // Two squares of 2^30 would overflow by one, hence the saturating sum. The root is at most
  // 46340, which needs the unsigned type.
  return static_cast<uint16_t>(KavrelSpl_SqrtFloor(KavrelSpl_AddSatInt32(re * re, im * im)));
}

}  // namespace

Spectrum Analyse(const TimeBuffer& samples) {
  // A peak of 1000 gives q = 5, since 32000 still fits 16 bits and 64000 does not.
  const int q = KavrelSpl_NormInt16(KavrelSpl_MaxAbsInt16(samples.data(), kFftSize));
  ComplexBuffer points{};
  for (size_t i = 0; i < kFftSize; ++i) {
    points[2 * i] = static_cast<int16_t>(((samples[i] << q) * WindowQ14(i)) >> 14);
  }
  KavrelSpl_ComplexBitReverse(points.data(), kFftOrder);
  // The order is valid, so this works.
  static_cast<void>(KavrelSpl_ComplexFft(points.data(), kFftOrder, kAccurateFft));

  Spectrum spectrum;
  spectrum.magnitudes.q = q;
  for (size_t bin = 0; bin < kBins; ++bin) {
    const bool purelyReal = bin == 0 || bin == kBins - 1;
    spectrum.re[bin] = points[2 * bin];
    // The imaginary part is stored negated, and Synthesiser::Next negates it back, so the two
    // signs must change together. The first and last bins of a real signal have none, so rounding
    // residue there is discarded.
    spectrum.im[bin] = static_cast<int16_t>(purelyReal ? 0 : -points[2 * bin + 1]);
    spectrum.magnitudes.bins[bin] = Magnitude(spectrum.re[bin], spectrum.im[bin]);
  }
  return spectrum;
}

Block Synthesiser::Next(const Spectrum& spectrum) {
  ComplexBuffer points{};
  for (size_t bin = 0; bin < kBins; ++bin) {
    points[2 * bin] = spectrum.re[bin];
    points[2 * bin + 1] = SaturateTo<int16_t>(-spectrum.im[bin]);
  }
  // Fills the upper half with complex conjugates, which makes the result real; that is why only
  // real parts are read below.
  for (size_t bin = 1; bin < kBins - 1; ++bin) {
    points[2 * (kFftSize - bin)] = spectrum.re[bin];
    points[2 * (kFftSize - bin) + 1] = spectrum.im[bin];
  }
  KavrelSpl_ComplexBitReverse(points.data(), kFftOrder);
  // Combines the inverse transform's own scaling with the removal of q; a negative result shifts
  // right.
  const int shift =
      KavrelSpl_ComplexIfft(points.data(), kFftOrder, kAccurateFft) - spectrum.magnitudes.q;

  Block block;
  for (size_t i = 0, later = kBlockSize; i < kBlockSize; ++i, ++later) {
    const int rising = (points[2 * i] * WindowQ14(i) + kUnityQ14 / 2) >> 14;
    const int falling = (points[2 * later] * WindowQ14(later)) >> 14;
    // The old overlap must be added before this half replaces it. The first block meets an overlap
    // of zeros and so fades in.
    block[i] = SaturateTo<int16_t>(Shifted(rising, shift) + _overlap[i]);
    _overlap[i] = SaturateTo<int16_t>(Shifted(falling, shift));
  }
  return block;
}

}  // namespace kavrel::aecm
