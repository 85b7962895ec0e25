// Measures how much echo there is and how much of it each stage of the canceller removes.
#pragma once

#include "audio_processing/aec/echo_canceller.h"
#include "audio_processing/aec/transform.h"

namespace kavrel::aec {

/// A signal's power over frames of five blocks, averaged over periods of 51 frames. Both divisors
/// are one short; the ratios of two levels are unaffected.
class KavrelAec_PowerLevel {
 public:
  void Add(const Block& block);

  float Average() const { return _average; }
  float Minimum() const { return _minimum; }
  /// The average without the background noise.
  float AboveNoise() const { return _average - 0.99995F * _minimum; }

  bool AtFrameStart() const { return _blocks == 0; }
  bool InLastFrameOfPeriod() const;

 private:
  void AddFrame(float level);

  float _blockSum = 0;
  int _blocks = 0;
  float _frameSum = 0;
  int _frames = 0;
  float _minimum = 1e17F;
  float _average = 0;
};

/// The history of one ratio, in dB.
class KavrelAec_Stats {
 public:
  static constexpr float kNoValue = -100;

  /// Ignored unless both are finite: a muted microphone gives ratios like 0/0.
  void Add(float instant, float value);
  KavrelAec_Level Report() const;

 private:
  float _instant = kNoValue;
  float _max = kNoValue;
  float _min = -kNoValue;
  float _sum = 0;
  int _count = 0;
  float _average = kNoValue;
  /// Over the values that exceeded the average.
  float _upperSum = 0;
  int _upperCount = 0;
  float _upperMean = kNoValue;
};

class EchoMetrics {
 public:
  void Update(const Block& farEnd, const Block& nearEnd, const Block& filtered,
              const Block& suppressed, bool hasEcho);
  KavrelAec_Metrics Report() const;

 private:
  bool FarEndIsActive() const;
  void MeasureRatios();

  KavrelAec_PowerLevel _farEnd;
  KavrelAec_PowerLevel _nearEnd;
  KavrelAec_PowerLevel _filtered;
  KavrelAec_PowerLevel _suppressed;
  int _echoBlocks = 0;
  KavrelAec_Stats _erl;
  KavrelAec_Stats _erle;
  KavrelAec_Stats _aNlp;
};

}  // namespace kavrel::aec
