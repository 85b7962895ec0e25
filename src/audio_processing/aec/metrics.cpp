/*
 * Turns the energy of each signal's blocks into frame and period levels, and their ratios into dB
 * histories, from which the metrics are reported. EchoMetrics::Update feeds the four levels in
 * lockstep, so the far end's counters give the position of all of them. It measures when one frame
 * of the period is left, hence with the averages of the last completed period.
 */
#include "audio_processing/aec/metrics.h"

#include <algorithm>
#include <cmath>

namespace kavrel::aec {
namespace {

// A frame or a period ends when its counter exceeds these.
constexpr int kFrameBlocks = 4;
constexpr int kPeriodFrames = 50;

constexpr int kMinEchoBlocksPerPeriod = 100;

// By what factor the far end must exceed its noise to count as speech.
constexpr float kNoisyFarEndPower = 300000;
constexpr float kCleanActivityRatio = 40;
constexpr float kNoisyActivityRatio = 8;

// The arguments are powers, so a ratio of 100 gives 20 dB. A zero denominator gives infinity or
// NaN, which KavrelAec_Stats::Add drops.
float RatioDb(float numerator, float denominator) {
  return 10 * std::log10(numerator / denominator + kTiny);
}

}  // namespace

void KavrelAec_PowerLevel::Add(const Block& block) {
  int64_t energy = 0;
  for (const int sample : block) {
    energy += int64_t{sample} * sample;
  }
  _blockSum += static_cast<float>(energy);
  if (++_blocks > kFrameBlocks) {
    AddFrame(_blockSum / (kFrameBlocks * kBlockSize));
    _blockSum = 0;
    _blocks = 0;
  }
}

void KavrelAec_PowerLevel::AddFrame(float level) {
  // Digital silence is left out, as it would pin the minimum to 0. Otherwise the minimum creeps up
  // by 0.1 % per frame, so that it can follow noise that grows louder.
  if (level > 0) {
    _minimum = level < _minimum ? level : _minimum * 1.001F;
  }
  _frameSum += level;
  if (++_frames > kPeriodFrames) {
    _average = _frameSum / kPeriodFrames;
    _frameSum = 0;
    _frames = 0;
  }
}

bool KavrelAec_PowerLevel::InLastFrameOfPeriod() const { return _frames == kPeriodFrames; }

void KavrelAec_Stats::Add(float instant, float value) {
  if (!std::isfinite(instant) || !std::isfinite(value)) return;
  _instant = instant;
  _max = std::max(_max, value);
  _min = std::min(_min, value);
  _sum += value;
  _average = _sum / static_cast<float>(++_count);
  // The first value equals its own average, so the upper mean needs a second one. After 10 and 20
  // dB the average is 15 and the upper mean 20, and Report gives 0.3 * 15 + 0.7 * 20 = 18.5, cut
  // to 18.
  if (value > _average) {
    _upperSum += value;
    _upperMean = _upperSum / static_cast<float>(++_upperCount);
  }
}

KavrelAec_Level KavrelAec_Stats::Report() const {
  // Double talk pulls the plain average down, so the upper mean carries more weight.
  const bool hasAverage = _average > kNoValue && _upperMean > kNoValue;
  return {
      .instant = static_cast<int16_t>(_instant),
      .average = static_cast<int16_t>(hasAverage ? 0.3F * _average + 0.7F * _upperMean : kNoValue),
      .max = static_cast<int16_t>(_max),
      .min = static_cast<int16_t>(_min < -kNoValue ? _min : kNoValue),
  };
}

void EchoMetrics::Update(const Block& farEnd, const Block& nearEnd, const Block& filtered,
                         const Block& suppressed, bool hasEcho) {
  _farEnd.Add(farEnd);
  _nearEnd.Add(nearEnd);
  _filtered.Add(filtered);
  _suppressed.Add(suppressed);
  if (hasEcho) {
    ++_echoBlocks;
  }
  if (_farEnd.InLastFrameOfPeriod()) {
    // The outer condition holds for five calls in a row; the ratios are taken in the first of
    // them, if at least 101 blocks held echo.
    if (_echoBlocks > kMinEchoBlocksPerPeriod && _farEnd.AtFrameStart() && FarEndIsActive()) {
      MeasureRatios();
    }
    _echoBlocks = 0;
  }
}

bool EchoMetrics::FarEndIsActive() const {
  // A minimum of 1000 asks for an average above 40000, one of 400000 for more than 3200000. Until
  // the first period ends the average is 0, so the test fails.
  const bool noisy = _farEnd.Minimum() >= kNoisyFarEndPower;
  return _farEnd.Average() >
         _farEnd.Minimum() * (noisy ? kNoisyActivityRatio : kCleanActivityRatio);
}

void EchoMetrics::MeasureRatios() {
  const float echo = _nearEnd.AboveNoise();
  const float erl = RatioDb(_farEnd.Average(), _nearEnd.Average());
  const float erle = RatioDb(echo, _suppressed.AboveNoise());
  _erl.Add(erl, erl);
  _erle.Add(erle, erle);
  _aNlp.Add(RatioDb(echo, _filtered.AboveNoise()),
            RatioDb(_nearEnd.Average(), _filtered.Average()));
}

KavrelAec_Metrics EchoMetrics::Report() const {
  constexpr auto kNone = static_cast<int16_t>(KavrelAec_Stats::kNoValue);
  const KavrelAec_Level erl = _erl.Report();
  const KavrelAec_Level erle = _erle.Report();
  const bool known = erl.average > kNone && erle.average > kNone;
  const int16_t total = known ? static_cast<int16_t>(erl.average + erle.average) : kNone;
  return {.rerl = {total, total, total, total}, .erl = erl, .erle = erle, .aNlp = _aNlp.Report()};
}

}  // namespace kavrel::aec
