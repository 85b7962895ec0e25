/*
 * Measures level, error, delay and frequency content of 16-bit signals. Ratios become decibels in
 * RatioDb, which holds them within 200 either way. The tone measures share a least-squares fit,
 * the spectral ones search or add up the bins of PowerSpectrum, and BestDelay correlates through
 * the same Transform.
 */
#include "support/measures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

namespace kavrel::test {
namespace {

using std::numbers::pi;
using Spectrum = std::vector<std::complex<double>>;

// The 0 dB point is thus a full-scale square wave; a full-scale sine has half that power and reads
// about -3 dB.
constexpr double kFullScalePower = 32768.0 * 32768.0;

double RatioDb(double power, double reference) {
  // Tested before the reference, so zero over zero gives -200: SnrDb of two silent signals is
  // -200, while an exact copy of a sounding one gives 200.
  if (power <= 0) return -200;
  return reference <= 0 ? 200 : std::clamp(10 * std::log10(power / reference), -200.0, 200.0);
}

double Energy(SampleView signal) {
  double sum = 0;
  for (const double sample : signal) sum += sample * sample;
  return sum;
}

/// In place; the size is a power of two.
void Transform(Spectrum& x) {
  const size_t n = x.size();
  // Puts the elements in bit-reversed order, with j counting as i does but carrying from the top
  // bit down. For n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. The test i < j swaps each pair
  // once.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n / 2;
    for (; j & bit; bit /= 2) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Each pass joins neighbouring transforms of length half into ones twice as long, in place,
  // which relies on the order made above.
  for (size_t half = 1; half < n; half *= 2) {
    const auto step = std::polar(1.0, -pi / static_cast<double>(half));
    for (size_t start = 0; start < n; start += 2 * half) {
      std::complex<double> twiddle = 1;
      for (size_t k = start; k < start + half; ++k, twiddle *= step) {
        const auto odd = twiddle * x[k + half];
        x[k + half] = x[k] - odd;
        x[k] += odd;
      }
    }
  }
}

// Pads with zeros up to size, which must be a power of two and no less than the signal's length.
Spectrum SpectrumOf(SampleView signal, size_t size) {
  Spectrum spectrum(signal.begin(), signal.end());
  spectrum.resize(size);
  Transform(spectrum);
  return spectrum;
}

/// Power in each bin from 0 up to half the rate, Hann-windowed; the bins add up to the mean square.
std::vector<double> PowerSpectrum(SampleView signal) {
  const auto length = static_cast<double>(signal.size());
  // At least twice the signal's length, so padding sets the bins closer together: 8000 samples
  // give 16384 points. An empty signal gives 2, and so one bin.
  Spectrum spectrum(std::bit_ceil(2 * signal.size() + 2));
  for (size_t i = 0; i < signal.size(); ++i) {
    spectrum[i] = signal[i] * (0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / length));
  }
  Transform(spectrum);

  // The mean of the squared Hann window, divided out below so that windowing does not lower the
  // level.
  constexpr double kWindowPower = 0.375;
  std::vector<double> power(spectrum.size() / 2);
  // Half the transform size, not all of it, because each bin kept also stands for its mirror image
  // above half the rate. The floor of 1 avoids dividing by zero for an empty signal.
  const double scale = kWindowPower * std::max(length, 1.0) * static_cast<double>(power.size());
  for (size_t i = 0; i < power.size(); ++i) power[i] = std::norm(spectrum[i]) / scale;
  return power;
}

// Energies are sums of squares, not means, and the two add up to the energy of the signal.
struct ToneFit {
  double amplitude;
  double toneEnergy;
  double restEnergy;
};

/// The least-squares fit of a cosine and a sine.
ToneFit FitTone(SampleView signal, double toneHz, int rateHz) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    const double phase = 2 * pi * toneHz * static_cast<double>(i) / rateHz;
    const double c = std::cos(phase);
    const double s = std::sin(phase);
    cc += c * c;
    ss += s * s;
    cs += c * s;
    xc += signal[i] * c;
    xs += signal[i] * s;
  }
  const double determinant = cc * ss - cs * cs;
  // The sums cannot separate cosine from sine, as with an empty signal or at 0 Hz, where every
  // sine is 0. Everything then counts as rest.
  if (determinant <= 0) return {0, 0, Energy(signal)};
  const double a = (xc * ss - xs * cs) / determinant;
  const double b = (xs * cc - xc * cs) / determinant;
  // For a least-squares fit this equals the energy of the fitted sinusoid, so the rest follows by
  // subtraction without a second pass.
  const double toneEnergy = a * xc + b * xs;
  return {std::hypot(a, b), toneEnergy, Energy(signal) - toneEnergy};
}

}  // namespace

double Rms(SampleView signal) {
  return signal.empty() ? 0 : std::sqrt(Energy(signal) / static_cast<double>(signal.size()));
}

double LevelDb(SampleView signal) { return RatioDb(std::pow(Rms(signal), 2), kFullScalePower); }

int LargestStep(SampleView signal) {
  int largest = 0;
  for (size_t i = 1; i < signal.size(); ++i) {
    // The difference is taken as int, so a wrap from 32767 to -32768 shows as 65535.
    largest = std::max(largest, std::abs(signal[i] - signal[i - 1]));
  }
  return largest;
}

double SnrDb(SampleView reference, SampleView actual) {
  const size_t count = std::min(reference.size(), actual.size());
  double error = 0;
  for (size_t i = 0; i < count; ++i) {
    const double difference = reference[i] - actual[i];
    error += difference * difference;
  }
  return RatioDb(Energy(reference.first(count)), error);
}

size_t BestDelay(SampleView reference, SampleView actual, size_t maxDelay) {
  // Leaves room for the reference shifted by maxDelay, so the circular correlation does not wrap
  // round within the delays searched.
  const size_t size = std::bit_ceil(std::max(reference.size() + maxDelay + 1, actual.size()));
  Spectrum correlation = SpectrumOf(reference, size);
  const Spectrum other = SpectrumOf(actual, size);
  // With the conjugate on this side, a second forward transform does the work of an inverse one:
  // the real part at index d is the sum of reference[n] * actual[n + d], times size. That factor
  // does not affect the comparison.
  for (size_t i = 0; i < size; ++i) correlation[i] *= std::conj(other[i]);
  Transform(correlation);

  size_t best = 0;
  for (size_t delay = 1; delay <= maxDelay; ++delay) {
    // The strict comparison keeps the shortest delay on a tie, so silence gives 0.
    if (correlation[delay].real() > correlation[best].real()) best = delay;
  }
  return best;
}

double AlignedSnrDb(SampleView reference, SampleView actual, size_t maxDelay) {
  const size_t delay = BestDelay(reference, actual, maxDelay);
  // The limit keeps subspan valid when the delay exceeds the length; nothing is then left to
  // compare.
  return SnrDb(reference, actual.subspan(std::min(delay, actual.size())));
}

double ToneAmplitude(SampleView signal, double toneHz, int rateHz) {
  return FitTone(signal, toneHz, rateHz).amplitude;
}

double ToneSnrDb(SampleView signal, double toneHz, int rateHz) {
  const ToneFit fit = FitTone(signal, toneHz, rateHz);
  return RatioDb(fit.toneEnergy, fit.restEnergy);
}

double DominantFrequency(SampleView signal, int rateHz) {
  const std::vector<double> power = PowerSpectrum(signal);
  // The first of equal bins wins, so silence gives 0 Hz.
  const auto peak = std::ranges::max_element(power) - power.begin();
  return static_cast<double>(peak) * rateHz / static_cast<double>(2 * power.size());
}

double BandLevelDb(SampleView signal, double lowHz, double highHz, int rateHz) {
  const std::vector<double> power = PowerSpectrum(signal);
  // Bins run up to half the rate, hence the 2: with 8192 of them at 8000 Hz they lie about 0.49 Hz
  // apart.
  const double binHz = rateHz / static_cast<double>(2 * power.size());
  double sum = 0;
  for (size_t i = 0; i < power.size(); ++i) {
    const double hz = static_cast<double>(i) * binHz;
    if (hz >= lowHz && hz <= highHz) sum += power[i];
  }
  return RatioDb(sum, kFullScalePower);
}

}  // namespace kavrel::test
