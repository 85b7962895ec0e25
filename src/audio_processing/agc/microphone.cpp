/*
 * Scales capture samples by a table gain, chosen by a boost index or a virtual level, and measures
 * frames for the level adaptation. The virtual level feeds back: ApplyVirtualLevel returns a lower
 * one when low-band samples clipped. The analyser takes peaks at the full rate and block energies
 * at 8 kHz, queues up to two results and runs the activity detector on the same samples.
 * IsLowLevelSignal stands apart and keeps no state.
 */
#include "audio_processing/agc/microphone.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <numbers>

#include "audio_processing/utility/table_formulas.h"
#include "platform/wrapping.h"
#include "signal_processing/correlation.h"

namespace kavrel::agc {
namespace {

constexpr double GainOfDb(double db) { return Exponential(db / 20 * std::numbers::ln10); }

// Index 0 gives 4096, which is unity, and index 31 gives 12953, so the product with a 16-bit
// sample still fits 32 bits.
constexpr auto kBoostGainsQ12 = MakeRoundedTable<int16_t, kMaxBoostIndex + 1>(
    [](double index) { return 4096 * GainOfDb(10 * index / kMaxBoostIndex); });

// The slope changes at level 127: level 0 gives 102, 127 gives 1024 and 255 gives 32382. The top
// must fit int16_t, as ScaleEight multiplies signed 16-bit lanes.
constexpr auto kVirtualGainsQ10 = MakeRoundedTable<int16_t, kVirtualLevelMax + 1>([](double level) {
  const double steps = level - kVirtualLevelUnity;
  return 1024 * GainOfDb(steps > 0 ? 30 * steps / (kVirtualLevelMax - kVirtualLevelUnity)
                                   : 20 * steps / kVirtualLevelUnity);
});

constexpr int64_t kSilentEnergy = 500;
constexpr int64_t kNarrowbandQuietEnergy = 5500;

// Zero crossings in a frame.
constexpr int kMinVoicedCrossings = 6;
constexpr int kMaxVoicedCrossings = 15;
constexpr int kMaxLoudSpeechCrossings = 19;

}  // namespace

void ApplyBoost(const Bands& frame, int boostIndex) {
  const int32_t gainQ12 = kBoostGainsQ12[boostIndex];
  for (const std::span<int16_t> band : {frame.low, frame.high}) {
    for (int16_t& sample : band) {
      sample = SaturateTo<int16_t>((sample * gainQ12) >> 12);
    }
  }
}

namespace {

// The eight samples from `samples` times gainQ10, saturated; false if any saturates.
bool ScaleEight(int16_t* samples, int32_t gainQ10) {
  const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
  const __m128i gain = _mm_set1_epi16(static_cast<int16_t>(gainQ10));
  const __m128i low = _mm_mullo_epi16(eight, gain);
  const __m128i high = _mm_mulhi_epi16(eight, gain);
  const __m128i first = _mm_srai_epi32(_mm_unpacklo_epi16(low, high), 10);
  const __m128i second = _mm_srai_epi32(_mm_unpackhi_epi16(low, high), 10);
  const __m128i scaled = _mm_packs_epi32(first, second);
  // Saturation shows as a sample that no longer widens to its product.
  const __m128i same = _mm_and_si128(
      _mm_cmpeq_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(scaled, scaled), 16), first),
      _mm_cmpeq_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(scaled, scaled), 16), second));
  // Stored even when something saturated, so a caller that wants to redo the group must have kept
  // the old samples.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), scaled);
  return _mm_movemask_epi8(same) == 0xFFFF;
}

}  // namespace

int ApplyVirtualLevel(const Bands& frame, int level) {
  const auto scale = [&](size_t i) {
    const int32_t scaled = (frame.low[i] * kVirtualGainsQ10[level]) >> 10;
    frame.low[i] = SaturateTo<int16_t>(scaled);
    if (frame.low[i] != scaled) {
      --level;  // Nothing clips at or below unity.
    }
    // The high band takes the level as the low-band sample has just left it; its own clipping does
    // not lower the level.
    if (!frame.high.empty()) {
      frame.high[i] = SaturateTo<int16_t>((frame.high[i] * kVirtualGainsQ10[level]) >> 10);
    }
  };
  // Eight at a time while nothing clips; a group in which something does is done again sample by
  // sample, from what it held before.
  size_t i = 0;
  for (; i + 8 <= frame.low.size(); i += 8) {
    std::array<int16_t, 8> before;
    std::copy_n(&frame.low[i], before.size(), before.begin());
    if (ScaleEight(&frame.low[i], kVirtualGainsQ10[level])) {
      if (!frame.high.empty()) ScaleEight(&frame.high[i], kVirtualGainsQ10[level]);
      continue;
    }
    std::ranges::copy(before, &frame.low[i]);
    for (size_t j = i; j < i + 8; ++j) scale(j);
  }
  for (; i < frame.low.size(); ++i) scale(i);
  return level;
}

bool IsLowLevelSignal(std::span<const int16_t> frame, bool narrowband) {
  const int64_t quietEnergy = narrowband ? kNarrowbandQuietEnergy : 2 * kNarrowbandQuietEnergy;
  int64_t energy = frame[0] * frame[0];
  int crossings = 0;
  for (size_t i = 1; i < frame.size(); ++i) {
    // Adding stops once the quiet limit is reached, as the tests below need no more than the side
    // of it on which the energy lies.
    if (energy < quietEnergy) {
      energy += frame[i] * frame[i];
    }
    crossings += (frame[i] < 0) != (frame[i - 1] < 0) ? 1 : 0;
  }
  if (energy < kSilentEnergy || crossings < kMinVoicedCrossings) return true;
  // Crossings of 16 to 19 need energy above the limit. With 17 crossings and an energy of 6000, a
  // narrowband frame passes as speech, but a wideband one does not, its limit being 11000.
  return crossings > kMaxVoicedCrossings &&
         (energy <= quietEnergy || crossings > kMaxLoudSpeechCrossings);
}

void MicrophoneAnalyser::Analyse(std::span<const int16_t> samples, size_t frameSamples) {
  // 20 ms replace the whole queue. 10 ms that find it full replace its second frame.
  size_t slot = samples.size() == frameSamples && _queued > 0 ? 1 : 0;
  for (size_t offset = 0; offset < samples.size(); offset += frameSamples) {
    const std::span<const int16_t> frame = samples.subspan(offset, frameSamples);
    _queue[slot++] = Measure(frame);
    KavrelAgc_DetectActivity(_activity, frame);
  }
  _queued = slot;
}

// After the last frame is popped its measurements stay in slot 0, where Front still finds them.
// Popping an empty queue changes nothing.
void MicrophoneAnalyser::Pop() {
  if (_queued > 1) {
    _queue[0] = _queue[1];
  }
  if (_queued > 0) {
    --_queued;
  }
}

MicrophoneFrame MicrophoneAnalyser::Measure(std::span<const int16_t> frame) {
  MicrophoneFrame measured{.peaks = MeasurePeaks(frame)};
  std::array<int16_t, kNarrowbandFrameSamples> narrowband{};
  if (frame.size() == kWidebandFrameSamples) {
    // The peaks above come from the undecimated samples. The filter state carries over between
    // calls, so frames must arrive in order.
    KavrelSpl_DownsampleBy2(frame.data(), kWidebandFrameSamples, narrowband.data(),
                            _decimator.data());
    frame = narrowband;
  }
  constexpr int kSamplesPer2Ms = 16;
  for (size_t i = 0; i < measured.energies.size(); ++i) {
    const int16_t* samples = &frame[i * kSamplesPer2Ms];
    measured.energies[i] = KavrelSpl_DotProductScaled(samples, samples, kSamplesPer2Ms, 4);
  }
  return measured;
}

}  // namespace kavrel::agc
