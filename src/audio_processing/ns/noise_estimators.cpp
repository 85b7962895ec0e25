/*
 * Estimates the noise in each bin in two ways, both fed with one Spectrum per frame. The tracker
 * nudges three staggered quantile estimates towards the incoming log magnitudes and publishes one
 * of them, turned back from logarithms. The startup model adds up a white level and a line fit for
 * each frame, and blends their average into the noise spectrum that the caller passes in. Its sums
 * are divided by index + 1, so it must see every frame from index 0 on.
 */
#include "audio_processing/ns/noise_estimators.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "audio_processing/utility/fast_math.h"

namespace kavrel::ns {
namespace {

constexpr float kQuantile = 0.25F;
constexpr float kStepSize = 40;
constexpr float kDensityHalfWidth = 0.01F;

constexpr size_t kFirstPinkBin = 5;  // The model is flat below it.

}  // namespace

// The quantile moves up by a quarter or down by three quarters of a step, so it comes to rest
// where one value in four lies below it. At weight 1 and density 0.3 the step is 40 / 2 = 20, and
// the move +5 or -15.
void QuantileTracker::Estimate::Update(const Spectrum& spectrum) {
  const auto weight = static_cast<float>(frames);
  constexpr float kDenseStep = 1 / (2 * kDensityHalfWidth);
  const auto update = [&](size_t bin) {
    const float observed = spectrum.logMagnitudes[bin];
    const float direction = logQuantile[bin] < observed ? kQuantile : kQuantile - 1;
    logQuantile[bin] += direction * (kStepSize / std::max(density[bin], 1.0F)) / (weight + 1);

    // A value within 0.01 of the moved quantile counts as 1 / 0.02 = 50 in a running mean. At
    // weight 1 a density of 0.3 becomes (0.3 + 50) / 2 = 25.15, which makes the next steps
    // smaller.
    const float denser = (weight * density[bin] + kDenseStep) / (weight + 1);
    density[bin] =
        std::abs(observed - logQuantile[bin]) < kDensityHalfWidth ? denser : density[bin];
  };
  // The same, four bins at a time. The upward direction is the downward one plus 1, exactly.
  static_assert(kQuantile - 1 + 1 == kQuantile);
  const __m128 one = _mm_set1_ps(1);
  const __m128 weights = _mm_set1_ps(weight);
  const __m128 divisor = _mm_set1_ps(weight + 1);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  size_t bin = 0;
  for (; bin + 4 <= spectrum.size; bin += 4) {
    const __m128 observed = _mm_loadu_ps(&spectrum.logMagnitudes[bin]);
    __m128 quantile = _mm_loadu_ps(&logQuantile[bin]);
    const __m128 dense = _mm_loadu_ps(&density[bin]);
    const __m128 direction =
        _mm_add_ps(_mm_set1_ps(kQuantile - 1), _mm_and_ps(_mm_cmplt_ps(quantile, observed), one));
    const __m128 step = _mm_div_ps(_mm_set1_ps(kStepSize), _mm_max_ps(dense, one));
    quantile = _mm_add_ps(quantile, _mm_div_ps(_mm_mul_ps(direction, step), divisor));
    _mm_storeu_ps(&logQuantile[bin], quantile);

    const __m128 denser =
        _mm_div_ps(_mm_add_ps(_mm_mul_ps(weights, dense), _mm_set1_ps(kDenseStep)), divisor);
    // Each lane becomes all ones or all zeros, a mask that picks the new or the old density below.
    const __m128 near = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(observed, quantile), magnitude),
                                     _mm_set1_ps(kDensityHalfWidth));
    _mm_storeu_ps(&density[bin], _mm_or_ps(_mm_and_ps(near, denser), _mm_andnot_ps(near, dense)));
  }
  for (; bin < spectrum.size; ++bin) update(bin);
}

const Bins& QuantileTracker::KavrelNs_TrackQuantile(const Spectrum& spectrum) {
  const bool settled = spectrum.index + 1 >= kSettlingFrames;
  for (Estimate& estimate : _estimates) {
    estimate.Update(spectrum);
    // Only the weight starts again; the quantile and the density carry over. Starting counts of
    // 66, 133 and 200 keep the restarts apart, for example at frames 200, 267 and 334.
    if (estimate.frames >= kSettlingFrames) {
      estimate.frames = 0;
      if (settled) {
        Publish(estimate, spectrum.size);
      }
    }
    ++estimate.frames;
  }
  // The last estimate restarts on frame 0, so it has followed the signal from the beginning and
  // serves until then.
  if (!settled) {
    Publish(_estimates.back(), spectrum.size);
  }
  return _quantile;
}

void QuantileTracker::Publish(const Estimate& estimate, size_t bins) {
  std::array<double, kMaxBins> values;
  for (size_t bin = 0; bin < bins; ++bin) values[bin] = double{estimate.logQuantile[bin]};
  apm::ExpOfEach(std::span(values).first(bins), std::span(values).first(bins));
  for (size_t bin = 0; bin < bins; ++bin) _quantile[bin] = static_cast<float>(values[bin]);
}

void StartupModel::Refine(const Spectrum& spectrum, float overdrive, Bins& noise) {
  _whiteLevel += spectrum.meanMagnitude * overdrive;
  FitPinkNoise(spectrum);

  const auto index = static_cast<float>(spectrum.index);
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    const float model = ModelSum(bin, index + 1);
    _magnitudes[bin] += spectrum.magnitudes[bin];
    _gains[bin] = (_magnitudes[bin] - overdrive * model) / (_magnitudes[bin] + kEpsilon);
    // The model makes up the whole result at index 0, half at 25 and a fiftieth at 49. Past
    // kStartupFrames its weight would turn negative.
    noise[bin] =
        (index * noise[bin] + (kStartupFrames - index) * model / (index + 1)) / kStartupFrames;
  }
}

// A least-squares line through log magnitude against log frequency.
void StartupModel::FitPinkNoise(const Spectrum& spectrum) {
  double sumX = 0;
  double sumXx = 0;
  double sumY = 0;
  double sumXy = 0;
  for (size_t bin = kFirstPinkBin; bin < spectrum.size; ++bin) {
    const double x = std::log(static_cast<double>(bin));
    sumX += x;
    sumXx += x * x;
    sumY += spectrum.logMagnitudes[bin];
    sumXy += x * spectrum.logMagnitudes[bin];
  }
  const auto count = static_cast<double>(spectrum.size - kFirstPinkBin);
  const double determinant = sumXx * count - sumX * sumX;
  // The exponent is the negated slope. Both are clamped before they join the sums, so a frame that
  // rises with frequency adds an exponent of 0.
  _pinkLogLevel += static_cast<float>(std::max((sumXx * sumY - sumX * sumXy) / determinant, 0.0));
  _pinkExponent +=
      static_cast<float>(std::clamp((sumX * sumY - count * sumXy) / determinant, 0.0, 1.0));
}

// The model's magnitude in one bin, summed over the frames.
float StartupModel::ModelSum(size_t bin, float frames) const {
  if (_pinkExponent == 0) return _whiteLevel;
  const auto frequency = static_cast<double>(std::max(bin, kFirstPinkBin));
  // Averages the fits, then scales back up to a sum. A mean exponent of 0.5 divides the level by 4
  // in bin 16.
  return static_cast<float>(std::exp(double{_pinkLogLevel / frames}) * frames /
                            std::pow(frequency, double{_pinkExponent / frames}));
}

}  // namespace kavrel::ns
