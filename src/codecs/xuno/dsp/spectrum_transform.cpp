/*
 * Packs two real half-bands into one complex signal, so that a single 240-point FFT yields both
 * spectra, and undoes this on the way back. The forward direction rotates by half a bin,
 * transforms, separates the signals by symmetry, moves the phase reference and rounds to Q7; the
 * inverse takes the matching steps in reverse order. Both directions read the same phasors, so a
 * change to one has to be mirrored in the other.
 */
#include "codecs/xuno/dsp/spectrum_transform.h"

#include <numbers>

namespace kavrel::xuno {
namespace {

constexpr int kLength = kHalfBandSamples;
constexpr std::array<int, 1> kDimensions = {kLength};

template <size_t Size>
std::array<Complex, Size> Phasors(double phase, double step) {
  std::array<Complex, Size> phasors;
  for (Complex& phasor : phasors) {
    phasor = {std::cos(phase), std::sin(phase)};
    phase += step;
  }
  return phasors;
}

struct Rotations {
  // Bin k turns by 2 pi (k + 0.5) / 240 per sample and the middle lies at sample 119.5, which
  // makes pi * 239 / 240 * (k + 0.5): half a step for bin 0, then one step per bin.
  static constexpr double kCentreStep = std::numbers::pi * (kLength - 1) / kLength;

  /// Moves the spectrum by half a bin.
  std::array<Complex, kLength> halfBin = Phasors<kLength>(0, std::numbers::pi / kLength);

  /// Refers the phases to the middle of the frame.
  std::array<Complex, kLength / 2> centre = Phasors<kLength / 2>(kCentreStep / 2, kCentreStep);
};

const Rotations& SharedRotations() {
  static const Rotations rotations;
  return rotations;
}

// Clamping comes before the cast, so 16 bits cannot overflow: 1.5 becomes 192, and 300 becomes
// 32512 instead of 38400.
int16_t ToQ7(double value) {
  return static_cast<int16_t>(NearestWithin(128 * value, -kMaxSpectrumQ7, kMaxSpectrumQ7));
}

}  // namespace

SpectrumQ7 KavrelXuno_TimeToSpectrum(const HalfBand& first, const HalfBand& second,
                                     XunoFftWork& work) {
  const Rotations& rotations = SharedRotations();
  // The sum and the difference of mirrored bins come out doubled; the 0.5 cancels that.
  const double gain = 0.5 / std::sqrt(kLength);
  HalfBand re;
  HalfBand im;
  for (int n = 0; n < kLength; ++n) {
    const Complex z = gain * (Complex{first[n], second[n]} * rotations.halfBin[n].Conjugate());
    re[n] = z.re;
    im[n] = z.im;
  }
  static_cast<void>(KavrelXuno_ComplexFft(kDimensions, re, im, -1, 1, work));  // The size fits.

  // The conjugate-symmetric part is the first signal's, the antisymmetric part the second's.
  SpectrumQ7 spectrum;
  for (int k = 0; k < kLength / 2; ++k) {
    const int mirror = kLength - 1 - k;
    const Complex z{re[k], im[k]};
    // After the half-bin shift, bin 239 - k lies at minus the frequency of bin k, where a real
    // signal has the conjugate value. Bin 119 pairs with 120, so no bin is its own mirror.
    const Complex image{re[mirror], -im[mirror]};
    const Complex ofFirst = (z + image) * rotations.centre[k];
    const Complex ofSecond = (z - image) * rotations.centre[k];
    spectrum.re[k] = ToQ7(ofFirst.re);
    spectrum.im[k] = ToQ7(ofFirst.im);
    spectrum.re[mirror] = ToQ7(ofSecond.re);
    // Stored conjugated; the inverse negates it again before rotating back.
    spectrum.im[mirror] = ToQ7(-ofSecond.im);
  }
  return spectrum;
}

void KavrelXuno_SpectrumToTime(const Spectrum& spectrum, HalfBand& first, HalfBand& second,
                               XunoFftWork& work) {
  const Rotations& rotations = SharedRotations();
  for (int k = 0; k < kLength / 2; ++k) {
    const int mirror = kLength - 1 - k;
    const Complex back = rotations.centre[k].Conjugate();
    const Complex ofFirst = Complex{spectrum.re[k], spectrum.im[k]} * back;
    const Complex ofSecond = Complex{spectrum.re[mirror], -spectrum.im[mirror]} * back;
    first[k] = ofFirst.re + ofSecond.re;
    second[k] = ofFirst.im + ofSecond.im;
    // The mirror bin is the conjugate of ofFirst - ofSecond, hence the swapped signs in the
    // imaginary part.
    first[mirror] = ofFirst.re - ofSecond.re;
    second[mirror] = ofSecond.im - ofFirst.im;
  }
  static_cast<void>(
      KavrelXuno_ComplexFft(kDimensions, first, second, 1, kLength, work));  // The size fits.

  const double gain = std::sqrt(kLength);
  for (int n = 0; n < kLength; ++n) {
    const Complex z = gain * (Complex{first[n], second[n]} * rotations.halfBin[n]);
    first[n] = z.re;
    second[n] = z.im;
  }
}

}  // namespace kavrel::xuno
