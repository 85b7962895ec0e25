#include "audio_processing/agc/microphone.h"

#include <algorithm>
#include <numbers>

#include "audio_processing/utility/table_formulas.h"
#include "platform/wrapping.h"
#include "signal_processing/correlation.h"

namespace kavrel::agc {
namespace {

constexpr double GainOfDb(double db) { return Exponential(db / 20 * std::numbers::ln10); }

constexpr auto kBoostGainsQ12 = MakeRoundedTable<int16_t, kMaxBoostIndex + 1>(
    [](double index) { return 4096 * GainOfDb(10 * index / kMaxBoostIndex); });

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

int ApplyVirtualLevel(const Bands& frame, int level) {
  for (size_t i = 0; i < frame.low.size(); ++i) {
    const int32_t scaled = (frame.low[i] * kVirtualGainsQ10[level]) >> 10;
    frame.low[i] = SaturateTo<int16_t>(scaled);
    if (frame.low[i] != scaled) {
      --level;  // Nothing clips at or below unity.
    }
    if (!frame.high.empty()) {
      frame.high[i] = SaturateTo<int16_t>((frame.high[i] * kVirtualGainsQ10[level]) >> 10);
    }
  }
  return level;
}

bool IsLowLevelSignal(std::span<const int16_t> frame, bool narrowband) {
  const int64_t quietEnergy = narrowband ? kNarrowbandQuietEnergy : 2 * kNarrowbandQuietEnergy;
  int64_t energy = frame[0] * frame[0];
  int crossings = 0;
  for (size_t i = 1; i < frame.size(); ++i) {
    if (energy < quietEnergy) {
      energy += frame[i] * frame[i];
    }
    crossings += (frame[i] < 0) != (frame[i - 1] < 0) ? 1 : 0;
  }
  if (energy < kSilentEnergy || crossings < kMinVoicedCrossings) return true;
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
