// The signal-processing stages, against their definitions and their inverses.
#include <gtest/gtest.h>

#include <complex>
#include <numeric>

#include "codecs/xuno/dsp/filter_bank.h"
#include "codecs/xuno/dsp/lattice.h"
#include "codecs/xuno/dsp/lpc_analysis.h"
#include "codecs/xuno/dsp/pitch_estimator.h"
#include "codecs/xuno/dsp/spectrum_transform.h"
#include "codecs/xuno/rig.h"
#include "support/measures.h"

namespace kavrel::xuno {
namespace {

using std::numbers::pi;
using test::Random;
using test::Samples;

// Checks the signal-processing stages in two ways: against a direct evaluation of their formulas,
// and by running a stage and its inverse and measuring what is left. Noise, Slice and
// LargestDifference supply the frames and the comparison. Filters and estimators keep their
// history in a state object that the test owns, so frames must go through in order and a stage and
// its inverse each need a state of their own. Where just the settled behaviour matters, earlier
// frames are run first and their output is dropped.
template <typename Array>
Array Noise(Random& random, double rms) {
  Array noise;
  for (auto& value : noise) value = rms * random.Gaussian();
  return noise;
}

// Copies as many samples as the array type holds. The signal must reach that far beyond start, so
// callers use lengths that are whole multiples of the frame.
template <typename Array>
Array Slice(const Samples& signal, size_t start) {
  Array slice;
  std::copy_n(&signal[start], slice.size(), slice.begin());
  return slice;
}

// The loop is bounded by the size of a, so b must be at least as long.
template <typename A, typename B>
double LargestDifference(const A& a, const B& b) {
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double difference = std::abs(a[i] - b[i]);
    if (!(difference <= largest)) largest = difference;
  }
  return largest;
}

TEST(XunoFilterBank, SeparatesTheHalfBandsAndJoinsThemWithADelayOf48) {
  for (const double toneHz : {1000, 3000, 5000, 7000}) {
    const Samples tone = test::Tone(toneHz, 16000, 20 * kFrameSamples, 10000);
    XunoSplitState split;
    XunoCombineState combine;
    Samples joined;
    // Declared outside the loop because the energies of the last frame are compared after it.
    SplitFrame bands;
    for (size_t at = 0; at < tone.size(); at += kFrameSamples) {
      bands = KavrelXuno_SplitBands(Slice<Frame>(tone, at), split);
      for (const float value : KavrelXuno_CombineBands(bands.low, bands.high, combine)) {
        joined.push_back(test::ToSample(value));
      }
    }
    const double lowOverHighDb =
        10 * std::log10(DotProduct(bands.lowLookahead, bands.lowLookahead) /
                        DotProduct(bands.highLookahead, bands.highLookahead));
    // Tones of 1000 and 3000 Hz belong to the low band, 5000 and 7000 Hz to the high one. The sign
    // is turned for the latter, so one threshold of 35 dB serves both.
    EXPECT_GT(toneHz < 4000 ? lowOverHighDb : -lowOverHighDb, 35) << toneHz;

    // What remains is the phase of the high-pass filters, so the tone itself stays pure.
    const auto settled = std::span(joined).subspan(4800);
    // The reference starts 48 samples earlier to make up for the delay. The demand grows with
    // frequency, from 12 dB at 1000 Hz to 24 dB at 7000 Hz.
    EXPECT_GT(test::SnrDb(std::span(tone).subspan(4800 - 48), settled), 10 + toneHz / 500)
        << toneHz;
    EXPECT_GT(test::ToneSnrDb(settled, toneHz, 16000), 55) << toneHz;
  }
}

TEST(XunoFft, AgreesWithTheDefinitionForEveryKindOfFactor) {
  using Dimensions = std::vector<int>;
  Random random(1);
  XunoFftWork work;
  // A zero ends the list of dimensions, so the last entry is a transform of 12 by 7 and the 99 is
  // ignored.
  for (const Dimensions& dimensions :
       {Dimensions{240}, {1}, {2}, {4}, {8}, {45}, {98}, {253}, {256}, {6, 5}, {12, 7, 0, 99}}) {
    const int width = dimensions[0];
    const int height = dimensions.size() > 1 ? dimensions[1] : 1;
    for (const int sign : {-1, 1}) {
      const auto inRe = Noise<std::array<double, 256>>(random, 1);
      const auto inIm = Noise<std::array<double, 256>>(random, 1);
      auto re = inRe;
      auto im = inIm;
      ASSERT_EQ(KavrelXuno_ComplexFft(dimensions, re, im, sign, sign < 0 ? 0 : -1, work), 0);
      for (int k = 0; k < width * height; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < width * height; ++n) {
          // Sample n lies in column n % width and row n / width, and the turns of both directions
          // add up. For 6 by 5, n = 8 is column 2, row 1 and k = 7 is column 1, row 1, which gives
          // 2/6 + 1/5 of a turn.
          const double turns =
              1.0 * (n % width) * (k % width) / width + 1.0 * (n / width) * (k / width) / height;
          sum += std::complex(inRe[n], inIm[n]) * std::polar(1.0, sign * 2 * pi * turns);
        }
        // The transform with the positive sign is called with a scale argument of -1 and divides
        // by the number of points, so a forward and a backward pass restore the input.
        if (sign > 0) sum /= width * height;
        ASSERT_LT(std::abs(sum - std::complex(re[k], im[k])), 1e-9) << width << " bin " << k;
      }
    }
  }

  HalfBand re{1};
  HalfBand im{};
  // A refused size must leave the data as it was, not half transformed.
  for (const Dimensions& refused : {Dimensions{4, -4}, {29}, {512}, {16, 16}}) {
    EXPECT_EQ(KavrelXuno_ComplexFft(refused, re, im, 1, 1, work), -1);
    EXPECT_EQ(re, HalfBand{1});
  }
}

TEST(XunoTransform, InvertsPutsTonesInTheirBinsAndSaturates) {
  Random random(2);
  XunoFftWork work;
  HalfBand first = Noise<HalfBand>(random, 20);
  HalfBand second = Noise<HalfBand>(random, 20);
  // Two half-band frames share one transform, and both must come back. Rounding to 1/128 is part
  // of the error allowed below.
  SpectrumQ7 coded = KavrelXuno_TimeToSpectrum(first, second, work);
  Spectrum spectrum;
  for (int k = 0; k < kHalfBandSamples; ++k) {
    spectrum.re[k] = coded.re[k] / 128.0;
    spectrum.im[k] = coded.im[k] / 128.0;
  }
  std::array<HalfBand, 2> back;
  KavrelXuno_SpectrumToTime(spectrum, back[0], back[1], work);
  EXPECT_LT(LargestDifference(first, back[0]), 0.02);
  EXPECT_LT(LargestDifference(second, back[1]), 0.02);

  for (int n = 0; n < kHalfBandSamples; ++n) {
    // Bin k is centred on k + 0.5 cycles per 240 samples, and the phase is zero at the middle of
    // the frame. A tone at 10.5 therefore falls into the real part of bin 10 alone.
    first[n] = 10 * std::cos(2 * pi * 10.5 / 240 * (n - 119.5));
    second[n] = 1e6 * std::cos(2 * pi * 30.5 / 240 * (n - 119.5));
  }
  coded = KavrelXuno_TimeToSpectrum(first, second, work);
  SpectrumQ7 expected;
  // The expected peak is 128 * 5 * sqrt(240), about 9915.
  expected.re[10] = Nearest(128 * 5 * std::sqrt(240));
  // The second frame shows up in the imaginary part, mirrored to bin 209. Its amplitude of 1e6 is
  // far out of range and is held at -32512, which is -254 * 128. The comparisons are exact, so the
  // other bins must round to zero.
  expected.im[239 - 30] = -32512;
  EXPECT_EQ(coded.re, expected.re);
  EXPECT_EQ(coded.im, expected.im);
}

TEST(XunoLattice, IsTheDirectFormFilterAndInvertsWhileTheFilterChanges) {
  Random random(3);
  // The offset of 0.01 keeps the gain away from zero, where the synthesis could not undo it.
  const auto randomFilter = [&] {
    return WhiteningFilter<kLowOrder>{
        0.01 + random.Uniform(),
        LarsToPolynomial<kLowOrder>(Noise<std::array<double, kLowOrder>>(random, 0.6))};
  };
  WhiteningFilters<kLowOrder> filters;
  filters.fill(randomFilter());
  LatticeState<kLowOrder> analysis;
  LatticeState<kLowOrder> synthesis;
  for (int frame = 0; frame < 4; ++frame) {
    const auto in = Noise<FloatHalfBand>(random, 1000);
    const HalfBand white = KavrelXuno_LatticeAnalysis(analysis, in, filters);
    // The direct sum is valid in the first frame alone, where all filters are the same and the
    // history is empty.
    for (size_t n = 0; frame == 0 && n < in.size(); ++n) {
      double direct = 0;
      for (size_t k = 0; k <= std::min(n, kLowOrder); ++k) {
        direct += filters[0].gain * filters[0].polynomial[k] * in[n - k];
      }
      ASSERT_NEAR(white[n], direct, 0.05) << n;
    }
    EXPECT_LT(LargestDifference(in, KavrelXuno_LatticeSynthesis(synthesis, white, filters)), 0.1);
    // New filters come after both directions have used the old ones, so analysis and synthesis
    // change at the same frame.
    std::ranges::generate(filters, randomFilter);
  }

  // The last coefficient is the last reflection coefficient, and a value of 1 means the filter is
  // not stable. The synthesis must still leave finite numbers in its state, or later frames would
  // be lost.
  filters[2].polynomial = {1, 5, -3, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1};
  KavrelXuno_LatticeSynthesis(synthesis, Noise<HalfBand>(random, 1), filters);
  for (const float value : synthesis.backward) EXPECT_TRUE(std::isfinite(value));
}

TEST(XunoPitchFilter, InvertsAcrossGlidesJumpsAndTheExtremeLags) {
  Random random(4);
  XunoPitchFilterState pre;
  XunoPitchFilterState post;
  for (const PitchLags& lags : {PitchLags{50, 52.3, 60, 70},
                                {140, 154, 141.5, 139.5},
                                {7, 7, 7.5, 9.5},
                                {20.06, 20.94, 33, 21}}) {
    PitchTrack pitch{lags, {0.3, 0.1, 0, 0.34}};
    PitchTrack stronger = pitch;
    // The pre-filter gets gains 1.3 times as large as those given to the post-filter. That the two
    // cancel shows that the post-filter applies this factor itself. Both states carry over, so the
    // lag also jumps between rounds, as from 139.5 to 7.
    for (double& gain : stronger.gains) gain *= 1.3;
    const auto in = Noise<HalfBand>(random, 100);
    const HalfBand filtered = KavrelXuno_PitchPreFilter(in, pre, stronger);
    EXPECT_GT(LargestDifference(in, filtered), 50);
    EXPECT_LT(LargestDifference(in, KavrelXuno_PitchPostFilter(filtered, post, pitch)), 1e-9);
  }
}

TEST(XunoPitchFilter, RemovesAHarmonicAtAnyFractionOfALag) {
  for (double lag = 41; lag < 42.1; lag += 0.0625) {
    XunoPitchFilterState state;
    HalfBand signal;
    for (int start = 0; start < 4 * kHalfBandSamples; start += kHalfBandSamples) {
      // The fifth harmonic of the lag's period, with start + n keeping the phase continuous over
      // the four frames. The signal is refilled each time, so the check sees the last output,
      // after the history has filled.
      for (int n = 0; n < kHalfBandSamples; ++n)
        signal[n] = std::sin(2 * pi * 5 * (start + n) / lag);
      signal =
          KavrelXuno_PitchPreFilter(signal, state, {{lag, lag, lag, lag}, {.45, .45, .45, .45}});
    }
    // (1 - g) / (1 + g) is 0.38; a lag that is one sample off leaves over 0.5.
    EXPECT_NEAR(std::ranges::max(signal), 0.40, 0.04) << lag;
  }
}

TEST(XunoPitchFilter, DerivativesMatchSmallChangesOfTheGains) {
  Random random(5);
  XunoPitchFilterState state;
  // Gives the state a non-zero history and a previous gain, so the derivatives are also tested
  // where the filter reaches back into the last frame.
  KavrelXuno_PitchPreFilter(Noise<HalfBand>(random, 1), state, {{50, 50, 50, 50}, {0, 0, 0, 0.2}});
  const auto in = Noise<HalfBandWithLookahead>(random, 1);
  for (const double lag : {45, 22}) {
    const PitchTrack pitch{{lag, lag, lag + 3, lag + 3}, {0.3, 0.2, 0.4, 0.1}};
    const PitchFilterResponse response = KavrelXuno_PitchPreFilterGains(in, state, pitch);
    for (int k = 0; k < kPitchSubFrames; ++k) {
      PitchTrack changed = pitch;
      changed.gains[k] += 1e-6;
      // Filtering advances the state, so each trial starts from a copy and differs from the
      // reference in one gain alone.
      XunoPitchFilterState copy = state;
      auto slope = KavrelXuno_PitchPreFilterLookahead(in, copy, changed);
      // Turns the output in place into a forward difference, which should match the analytic
      // derivative.
      for (size_t n = 0; n < slope.size(); ++n) slope[n] = (slope[n] - response.out[n]) / 1e-6;
      EXPECT_LT(LargestDifference(slope, response.derivatives[k]), 1e-4) << lag << " gain " << k;
    }
  }
}

// Runs the estimator over successive frames with one state and returns the last result, when the
// history is full of signal.
PitchTrack LastPitchOf(const Samples& signal) {
  XunoPitchAnalysisState state;
  PitchTrack pitch;
  for (size_t at = 0; at < signal.size(); at += kHalfBandSamples) {
    pitch = KavrelXuno_EstimatePitch(Slice<HalfBand>(signal, at), state).pitch;
  }
  return pitch;
}

TEST(XunoPitchEstimator, FindsThePeriodOfVowelsAndLittleInNoiseOrSilence) {
  for (double pitchHz = 80; pitchHz <= 300; pitchHz += 5) {
    const PitchTrack pitch = LastPitchOf(test::Vowel(pitchHz, 8000, 6 * kHalfBandSamples));
    // The expected lag is the period at 8 kHz: 100 samples at 80 Hz, 26.7 at 300 Hz.
    for (const double lag : pitch.lags) EXPECT_NEAR(lag, 8000 / pitchHz, 1) << pitchHz;
    for (const double gain : pitch.gains) EXPECT_NEAR(gain, 0.42, 0.031) << pitchHz;
  }
  const PitchTrack noise = LastPitchOf(test::WhiteNoise(1, 6 * kHalfBandSamples, 1000));
  EXPECT_LT(std::ranges::max(noise.gains), 0.2);
  const PitchTrack silence = LastPitchOf(Samples(kHalfBandSamples));
  EXPECT_EQ(silence.lags, (PitchLags{20, 20, 20, 20}));
  EXPECT_EQ(silence.gains, PitchGains{});
}

TEST(XunoLpc, TheWindowSumsToOneAndHasOnePeak) {
  const LpcWindow& window = SharedLpcWindow();
  EXPECT_NEAR(std::accumulate(window.begin(), window.end(), 0.0), 1, 1e-12);
  // The first range ends with index 201 and the reversed one reaches down to it, so both include
  // the peak.
  EXPECT_TRUE(std::is_sorted(window.begin(), window.begin() + 202));
  EXPECT_TRUE(std::is_sorted(window.rbegin(), window.rend() - 201));
}

TEST(XunoLpc, SolvesTheNormalEquationsAndGivesSilenceTheLargestGain) {
  const std::array<double, 5> correlation = {10, 7, 2, -1, -1.5};
  const auto polynomial = PredictorOf(correlation);
  for (int lag = 1; lag < 5; ++lag) {
    double sum = 0;
    // For lags 1 to 4 the polynomial, with its leading 1, must cancel the correlation. That is the
    // condition for the least prediction error.
    for (int i = 0; i < 5; ++i) sum += polynomial[i] * correlation[std::abs(lag - i)];
    EXPECT_NEAR(sum, 0, 1e-12);
  }
  // With almost no energy the division would be meaningless, so the predictor falls back to 1
  // followed by zeros.
  EXPECT_EQ(PredictorOf(std::array{1e-11, 1e-11}), Polynomial<1>{1});

  XunoMaskingState state{.previousEnergy = 0.0001};
  const LowerBandFilters silent = KavrelXuno_LowerBandLpc({}, {}, state, -10, {});
  EXPECT_EQ(silent.low[5].polynomial, Polynomial<kLowOrder>{1});
  // The expected gain comes to about 2.08.
  EXPECT_NEAR(silent.high[5].gain,
              std::pow(10, -0.5) / 3.46 / (0.001 / std::exp(-1.4) + std::pow(10, -1.4)), 1e-3);
}

}  // namespace
}  // namespace kavrel::xuno
