#include "jitter_buffer/signal/expand.h"

#include <algorithm>

#include "signal_processing/arithmetic.h"

namespace kavrel::tesva {
namespace {

// Which of the model's lags each period uses, and how much of the earlier period it mixes in.
constexpr std::array kLagIndexCycle = {0, 1, 2, 1};

// Fainter or noisier than this, the periodic part is not worth leading into.
constexpr int kMinOverlapMuteQ14 = 820;
constexpr int kMinOverlapMixQ14 = kUnityQ14 / 2;

// However steady the sound was, holding it longer would be heard. Slopes are for 8 kHz.
constexpr int kFirstFadePeriod = 3;
constexpr int kFirstFadeSlopeQ20 = 1049;
constexpr int kSecondFadePeriod = 7;
constexpr int kSecondFadeSlopeQ20 = 2097;

constexpr int kPeriodsBeforeNoiseFade = 200;
constexpr int kNoiseFadeSlopeQ20 = 32;

}  // namespace

void Expand::Restart(bool faded) {
  _periods = 0;
  _expandMuteQ14 = faded ? 0 : kUnityQ14;
}

ConstSamples Expand::NextPeriod(const SignalContext& context, Use use) {
  if (_periods == 0) Begin(context);

  const Samples period = MakeVoiced(context);
  std::array<int16_t, kMaxLag> values;
  const Samples random = std::span(values).first(period.size());
  _random.Generate(random);

  MixInUnvoiced(random, period, use);
  Fade(period, context.rate, use);
  AddBackground(context, random, period, use);

  // Noise has no pitch, and long periods cost less. A stereo pair keeps its common lags instead,
  // because its channels may fall silent at different times.
  if (_expandMuteQ14 == 0 && !context.stereo.Active()) {
    _model.lags.fill(kMaxLagAt8kHz * context.rate.Mult());
  }
  _periods = std::min(_periods + 1, kPeriodsBeforeNoiseFade);
  if (use != Use::kReference) {
    context.statistics.SamplesExpanded(static_cast<int>(period.size()), _expandMuteQ14 > 0);
  }
  return period;
}

ConstSamples Expand::NextNoise(const SignalContext& context) {
  const Samples noise = std::span(_output).first(kMaxLagAt8kHz * context.rate.Mult());
  _random.Generate(noise);
  context.background.Generate(noise, noise);
  return noise;
}

void Expand::Begin(const SignalContext& context) {
  _model = AnalyseVoice(context);
  _lagPhase = 0;
  _currentMixQ14 = kUnityQ14;
  _bgnMuteQ14 = 0;
}

Samples Expand::MakeVoiced(const SignalContext& context) {
  const int lagIndex = kLagIndexCycle[_lagPhase];
  _lagPhase = (_lagPhase + 1) % kLagIndexCycle.size();

  const int overlap = context.rate.Overlap();
  const Samples voiced = std::span(_output).first(overlap + _model.lags[lagIndex]);
  const ConstSamples last = std::span(_model.lastPeriod).last(voiced.size());
  const ConstSamples earlier = std::span(_model.earlierPeriod).last(voiced.size());
  for (size_t i = 0; i < voiced.size(); ++i) {
    const int quarters = (4 - lagIndex) * last[i] + lagIndex * earlier[i];
    voiced[i] = static_cast<int16_t>(RoundingShiftRight(quarters, 2));
  }

  if (_expandMuteQ14 >= kMinOverlapMuteQ14 && _currentMixQ14 > kMinOverlapMixQ14) {
    const Samples leadIn = voiced.first(overlap);
    const Samples held = context.speech.Tail(overlap);
    Scale(leadIn, _expandMuteQ14);
    CrossFade(held, leadIn, held);
  }
  return voiced.subspan(overlap);
}

// A concealment starts purely periodic, as that joins best, and within about two periods moves to
// the share of noise that the audio had.
void Expand::MixInUnvoiced(ConstSamples random, Samples period, Use use) {
  std::array<int16_t, kMaxLag> unvoiced;
  _model.unvoiced.Generate(random, std::span(unvoiced).first(period.size()));

  const int stepQ14 = use == Use::kReference ? 0 : 256 >> (26 - KavrelSpl_NormInt32(_model.maxLag));
  for (size_t i = 0; i < period.size(); ++i) {
    const int mixQ14 = period[i] * _currentMixQ14 + unvoiced[i] * (kUnityQ14 - _currentMixQ14);
    period[i] = static_cast<int16_t>(RoundingShiftRight(mixQ14, 14));
    _currentMixQ14 = std::max(_currentMixQ14 - stepQ14, _model.voiceMixFactorQ14);
  }
}

void Expand::Fade(Samples period, SampleRate rate, Use use) {
  int& slopeQ20 = _model.muteSlopeQ20;
  if (_periods == kFirstFadePeriod) slopeQ20 = std::max(slopeQ20, kFirstFadeSlopeQ20 / rate.Mult());
  if (_periods == kSecondFadePeriod) {
    slopeQ20 = std::max(slopeQ20, kSecondFadeSlopeQ20 / rate.Mult());
  }
  // An onset is heard whole at first, unless there is nothing to be heard.
  if (_periods == 0 && _model.onset && _expandMuteQ14 > 0) return;

  Scale(period, _expandMuteQ14);
  if (use == Use::kReference) return;
  if (use == Use::kPlayout) Ramp(period, kUnityQ14, -slopeQ20);

  const int fallQ14 = (slopeQ20 * static_cast<int>(period.size()) + 8192) >> 6;
  const int muteQ14 = RoundingShiftRight(std::max(kUnityQ14 - fallQ14, 0) * _expandMuteQ14, 14);

  // Rounding would hold the gain at a small value for ever.
  const bool stuck = _periods > kFirstFadePeriod && muteQ14 >= _expandMuteQ14;
  _expandMuteQ14 = stuck ? 0 : muteQ14;
}

// The noise comes in as fast as the speech goes out.
void Expand::AddBackground(const SignalContext& context, ConstSamples random, Samples period,
                           Use use) {
  if (!context.background.Initialized()) return;
  std::array<int16_t, kMaxLag> values;
  const Samples noise = std::span(values).first(period.size());
  context.background.Generate(random, noise);

  int slopeQ20 = _model.muteSlopeQ20;
  if (context.bgnMode == kTesvaBgnOff || use == Use::kReference) {
    slopeQ20 = 0;
  } else if (context.bgnMode == kTesvaBgnFade && _periods >= kPeriodsBeforeNoiseFade) {
    slopeQ20 = -kNoiseFadeSlopeQ20 / context.rate.Mult();
  }
  _bgnMuteQ14 = Ramp(noise, _bgnMuteQ14, slopeQ20);
  for (size_t i = 0; i < period.size(); ++i) period[i] = KavrelSpl_AddSatInt16(period[i], noise[i]);
}

}  // namespace kavrel::tesva
