/*
 * Lowers the noise in 10 ms frames, behind plain functions that check their arguments and return a
 * status. Each call slides the new frame into a history, windows and transforms it, has the
 * estimator turn the measured spectrum into gains, transforms back and adds the block to an
 * accumulator, whose finished front is sent out. A high band skips the transform and gets a single
 * gain after the same delay. An instance can process nothing until it is initialised.
 */
#include "audio_processing/ns/noise_suppressor.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "audio_processing/ns/gain_estimator.h"
#include "audio_processing/utility/fast_math.h"
#include "audio_processing/utility/float_samples.h"
#include "audio_processing/utility/lane_fft.h"
#include "audio_processing/utility/library.h"
#include "audio_processing/utility/table_formulas.h"

namespace kavrel {
namespace ns {
namespace {

using Buffer = std::array<float, kMaxFftSize>;

// Flat, with quarter-sine edges over the three eighths in which successive blocks overlap.
template <size_t kSize>
constexpr auto kWindow = apm::MakeTable<float, kSize>([](size_t i) {
  // The edge is 96 of 256 samples or 48 of 128, which is the block less one 10 ms frame. The
  // window is applied both before and after the filter, so overlapping edges add up to sin² + cos²
  // = 1.
  constexpr size_t kEdge = kSize * 3 / 8;
  return SineOfTurns(static_cast<double>(std::min({i, kSize - i, kEdge})) / (4 * kEdge));
});

// Each four squares are added in pairs, and the two pairs to each other, before they join the sum.
__m128 PairSums(__m128 first, __m128 second) {
  // Gives f0 + f1, f2 + f3, s0 + s1 and s2 + s3. Applied twice, as in Energy, it leaves the sum of
  // one group of four in each lane.
  return _mm_add_ps(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)),
                    _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Float sums depend on their order, so the first two loops group the squares alike and give the
// same rounding.
float Energy(std::span<const float> block) {
  const auto square = [&](size_t i) {
    const __m128 four = _mm_loadu_ps(&block[i]);
    return _mm_mul_ps(four, four);
  };
  float energy = 0;
  size_t i = 0;
  for (; i + 16 <= block.size(); i += 16) {
    std::array<float, 4> groups;
    _mm_storeu_ps(groups.data(), PairSums(PairSums(square(i), square(i + 4)),
                                          PairSums(square(i + 8), square(i + 12))));
    for (const float group : groups) energy += group;
  }
  for (; i + 4 <= block.size(); i += 4) {
    energy += (block[i] * block[i] + block[i + 1] * block[i + 1]) +
              (block[i + 2] * block[i + 2] + block[i + 3] * block[i + 3]);
  }
  for (; i < block.size(); ++i) energy += block[i] * block[i];
  return energy;
}

// Moves `history` on by `count` and puts `newest` at its end, eight samples at a time.
void SlideIn(std::span<float> history, const int16_t* newest, size_t count) {
  // A forward copy suits this overlap, because the destination lies before the source. At 16000
  // Hz, 96 of the 256 samples stay and 160 are new.
  std::copy(history.begin() + static_cast<std::ptrdiff_t>(count), history.end(), history.begin());
  float* end = &history[history.size() - count];
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(newest + i));
    // Unpacking a sample with itself puts it in the upper half of 32 bits, and the arithmetic
    // shift brings it down with its sign: -5 stays -5.
    const auto widened = [](__m128i halves) { return _mm_cvtepi32_ps(_mm_srai_epi32(halves, 16)); };
    _mm_storeu_ps(end + i, widened(_mm_unpacklo_epi16(eight, eight)));
    _mm_storeu_ps(end + i + 4, widened(_mm_unpackhi_epi16(eight, eight)));
  }
  for (; i < count; ++i) end[i] = newest[i];
}

// apm::ToSample of each value, eight at a time: clamped, then cut towards zero.
void ToSamples(std::span<const float> values, int16_t* out) {
  const auto clamped = [](const float* four) {
    // The clamp must come before the conversion: a float beyond the 32-bit range converts to the
    // lowest integer, so a huge positive value would end up as -32768.
    const __m128 value = _mm_max_ps(_mm_loadu_ps(four), _mm_set1_ps(-32768.0F));
    return _mm_cvttps_epi32(_mm_min_ps(value, _mm_set1_ps(32767.0F)));
  };
  size_t i = 0;
  for (; i + 8 <= values.size(); i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(clamped(&values[i]), clamped(&values[i + 4])));
  }
  for (; i < values.size(); ++i) out[i] = apm::ToSample(values[i]);
}

}  // namespace

// Cuts the signal into overlapping blocks, filters each in the frequency domain and joins them.
class Suppressor {
 public:
  explicit Suppressor(int sampleRateHz)
      : _hasHighBand(sampleRateHz == apm::kSplitBandRateHz),
        _frameSize(static_cast<size_t>(apm::BandRateHz(sampleRateHz) / 100)),
        _window(kWindow<kMaxFftSize>) {
    // The length of _window is also the block length that InUse hands out: 128 samples here, 256
    // otherwise.
    if (sampleRateHz == apm::kNarrowbandRateHz) {
      _window = kWindow<kMaxFftSize / 2>;
    }
  }

  bool HasHighBand() const { return _hasHighBand; }
  void SetPolicy(const Policy& policy) { _estimator.SetPolicy(policy); }

  // Each band's input is copied into its history before that band's output is written, so the two
  // may share memory. The high band comes after Filter, which brings the estimator and thus
  // HighBandGain up to date. Emit runs for a silent block too, because the tail of earlier blocks
  // still has to come out.
  void Process(const int16_t* in, const int16_t* inHigh, int16_t* out, int16_t* outHigh) {
    SlideIn(InUse(_input), in, _frameSize);
    Buffer storage;
    const std::span<float> block = InUse(storage);
    for (size_t i = 0; i < block.size(); ++i) block[i] = _window[i] * _input[i];

    // Digital silence says nothing about the noise, so the estimators sit it out.
    const float energy = Energy(block);
    const bool silent = energy == 0;
    if (!silent) {
      Filter(block);
      // `energy` was measured before Filter overwrote the block, so the correction compares the
      // levels on both sides of the filter.
      OverlapAdd(block, _estimator.CorrectsLevel()
                            ? _estimator.LevelCorrection(energy, Energy(block))
                            : 1);
    }
    Emit(out);
    if (_hasHighBand) {
      ProcessHighBand(inHigh, outHigh, silent ? 1 : _estimator.HighBandGain());
    }
  }

 private:
  std::span<float> InUse(Buffer& buffer) const { return std::span(buffer).first(_window.size()); }

  static void Transform(std::span<float> block, int direction) {
    direction > 0 ? apm::LaneRealFftForward(block) : apm::LaneRealFftInverse(block);
  }

  Spectrum Measure(std::span<const float> packed) const {
    Spectrum spectrum{.index = _frameIndex, .size = packed.size() / 2 + 1};
    Bins powers{};
    const size_t lastBin = spectrum.size - 1;
    const auto measure = [&](size_t bin, float power) {
      powers[bin] = power;
      // Adding 1 keeps the logarithms at 0 or above. The powers, and so meanPower, go without it.
      spectrum.magnitudes[bin] = std::sqrt(power) + 1;
    };
    // The first and last bins have no imaginary part, so their real parts share values 0 and 1.
    // Any bin b between them sits at 2b and 2b + 1.
    measure(0, packed[0] * packed[0]);
    measure(lastBin, packed[1] * packed[1]);
    // Bins 1 to 4, 5 to 8 and so on, from their real and imaginary parts, four bins at a time.
    size_t bin = 1;
    // With 256 samples the last bin is 128, so this loop takes bins 1 to 124 and leaves 125 to 127
    // to the next.
    for (; bin + 4 <= lastBin; bin += 4) {
      const __m128 first = _mm_loadu_ps(&packed[2 * bin]);
      const __m128 second = _mm_loadu_ps(&packed[2 * bin + 4]);
      const __m128 real = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 imaginary = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 power = _mm_add_ps(_mm_mul_ps(real, real), _mm_mul_ps(imaginary, imaginary));
      _mm_storeu_ps(&powers[bin], power);
      _mm_storeu_ps(&spectrum.magnitudes[bin], _mm_add_ps(_mm_sqrt_ps(power), _mm_set1_ps(1)));
    }
    for (; bin < lastBin; ++bin) {
      measure(bin, packed[2 * bin] * packed[2 * bin] + packed[2 * bin + 1] * packed[2 * bin + 1]);
    }
    apm::LogOfEach(std::span(spectrum.magnitudes).first(spectrum.size),
                   std::span(spectrum.logMagnitudes).first(spectrum.size));
    spectrum.meanMagnitude = spectrum.Mean(spectrum.magnitudes);
    spectrum.meanPower = spectrum.Mean(powers);
    return spectrum;
  }

  void Filter(std::span<float> block) {
    Transform(block, 1);
    const Bins& gains = _estimator.Update(Measure(block));
    // Counted after Measure, so the first block that is not silent has index 0. Stopping at 201
    // keeps the count past the settling limit without ever overflowing.
    _frameIndex = std::min(_frameIndex + 1, kSettlingFrames + 1);

    const size_t lastBin = block.size() / 2;
    // Evens out the scale of the two transforms in the same pass as the gains: 1 / 128 for a block
    // of 256.
    const float inverseScale = 1 / static_cast<float>(lastBin);
    block[0] *= gains[0] * inverseScale;
    block[1] *= gains[lastBin] * inverseScale;
    // Each gain scales a real and an imaginary part; four bins at a time.
    size_t bin = 1;
    for (; bin + 4 <= lastBin; bin += 4) {
      const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(&gains[bin]), _mm_set1_ps(inverseScale));
      float* parts = &block[2 * bin];
      // Doubles each gain to match the interleaved parts: g0 g0 g1 g1 here, g2 g2 g3 g3 in the
      // next four values.
      _mm_storeu_ps(parts, _mm_mul_ps(_mm_loadu_ps(parts), _mm_unpacklo_ps(scaled, scaled)));
      _mm_storeu_ps(parts + 4,
                    _mm_mul_ps(_mm_loadu_ps(parts + 4), _mm_unpackhi_ps(scaled, scaled)));
    }
    for (; bin < lastBin; ++bin) {
      block[2 * bin] *= gains[bin] * inverseScale;
      block[2 * bin + 1] *= gains[bin] * inverseScale;
    }
    Transform(block, -1);
  }

  void OverlapAdd(std::span<const float> block, float factor) {
    for (size_t i = 0; i < block.size(); ++i) {
      // The factor scales this block alone, not the tail of earlier blocks that is already in the
      // sum.
      _output[i] += factor * _window[i] * block[i];
    }
  }

  void Emit(int16_t* out) {
    // The next block begins one frame later, so nothing more will be added to these samples. The
    // rest moves to the front, and the zeros behind it are where the next block starts its sums.
    ToSamples(std::span(_output).first(_frameSize), out);
    const auto kept = std::shift_left(_output.begin(), _output.end(), static_cast<int>(_frameSize));
    std::fill(kept, _output.end(), 0.0F);
  }

  // Delays the high band as much as the low one.
  void ProcessHighBand(const int16_t* in, int16_t* out, float gain) {
    // The history holds 256 samples and the oldest 160 go out, which makes a lag of 96 samples, or
    // 6 ms at 16000 Hz.
    SlideIn(_highBand, in, _frameSize);
    std::ranges::transform(std::span(_highBand).first(_frameSize), out,
                           [gain](float sample) { return apm::ToSample(gain * sample); });
  }

  bool _hasHighBand;
  size_t _frameSize;
  std::span<const float> _window;
  Buffer _input{};
  Buffer _output{};
  Buffer _highBand{};
  int _frameIndex = 0;
  GainEstimator _estimator;
};

}  // namespace ns

struct NsInst {
  std::optional<ns::Suppressor> suppressor;  // Absent until initialised.
};

int KavrelNs_Create(NsInst** inst) { return apm::CreateInstance(inst); }

int KavrelNs_Free(NsInst* inst) { return apm::FreeInstance(inst); }

int KavrelNs_Init(NsInst* inst, uint32_t fs) {
  if (inst == nullptr || !apm::IsSupportedRate(fs)) return -1;
  // Replaces any earlier suppressor, so the sample history, the noise estimates and the policy all
  // start again.
  inst->suppressor.emplace(static_cast<int>(fs));
  return 0;
}

int KavrelNs_SetPolicy(NsInst* inst, int mode) {
  // The range check protects the table lookup below. A policy can be set only after KavrelNs_Init,
  // and has to be set again after another one.
  if (inst == nullptr || !inst->suppressor || mode < 0 || mode >= std::ssize(ns::kPolicies)) {
    return -1;
  }
  inst->suppressor->SetPolicy(ns::kPolicies[mode]);
  return 0;
}

int KavrelNs_Process(NsInst* inst, const int16_t* spframe, const int16_t* spframeH,
                     int16_t* outframe, int16_t* outframeH) {
  if (inst == nullptr || !inst->suppressor || spframe == nullptr || outframe == nullptr) return -1;
  ns::Suppressor& suppressor = *inst->suppressor;
  // At the other rates the high band pointers are never read and may be null.
  if (suppressor.HasHighBand() && (spframeH == nullptr || outframeH == nullptr)) return -1;
  suppressor.Process(spframe, spframeH, outframe, outframeH);
  return 0;
}

int KavrelNs_GetVersion(char* buffer, int16_t length) {
  return apm::CopyVersionText("NS 2.2.0", buffer, length);
}

}  // namespace kavrel
