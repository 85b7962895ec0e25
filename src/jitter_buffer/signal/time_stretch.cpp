#include "jitter_buffer/signal/time_stretch.h"

#include <algorithm>
#include <array>
#include <optional>

#include "jitter_buffer/signal/mixing.h"
#include "jitter_buffer/signal/pitch_search.h"

namespace kavrel::tesva {
namespace {

// At 4 kHz: the pattern starts at the pivot and is matched against what lies before it.
constexpr int kPivotAt4kHz = 60;
constexpr int kPatternLength = 50;
constexpr int kSearchLags = 50;

constexpr int kMinSimilarityQ14 = 14747;  // 0.9

// Audio within 9 dB of the background counts as quiet.
constexpr int kQuietFactor = 8;
constexpr int64_t kAssumedBackgroundEnergy = 75000;

// The point 15 ms into a stretch. The periods on either side of it are the ones compared.
int Pivot(SampleRate rate) { return kPivotAt4kHz * Decimation(rate); }

ConstSamples Stretch(const SignalContext& context, int decodedLength) {
  return context.speech.Tail(std::max(decodedLength, 2 * Pivot(context.rate)));
}

int FindPeriod(ConstSamples stretch, SampleRate rate) {
  std::array<int16_t, kPivotAt4kHz + kPatternLength> low;
  DownsampleTo4kHz(stretch, low, rate);
  std::array<int32_t, kSearchLags> correlation;
  Correlate(std::span(low).last(kPatternLength), low, kPivotAt4kHz - kMinLagAt4kHz, -1,
            correlation);
  return kMinLagAt4kHz * Decimation(rate) + TakePeak(correlation, rate).offset;
}

// A slave does as its master did, and so declines when the master did.
std::optional<StretchPlan> Plan(const SignalContext& context, ConstSamples stretch) {
  if (context.stereo.fromMaster) return context.stereo.fromMaster->stretch;

  const int period = FindPeriod(stretch, context.rate);
  const ConstSamples before = stretch.subspan(Pivot(context.rate) - period, period);
  const ConstSamples after = stretch.subspan(Pivot(context.rate), period);
  const int64_t background =
      context.background.Initialized() ? context.background.Energy() : kAssumedBackgroundEnergy;

  const bool quiet = (Energy(before) + Energy(after)) / (2 * kQuietFactor) <= period * background;
  if (!quiet && SimilarityQ14(before, after) < kMinSimilarityQ14) return std::nullopt;
  return StretchPlan{period, quiet};
}

// From sample `from` of the stretch, fades over one period into the audio at `to` and goes on from
// there. Jumping ahead removes audio; jumping back repeats it.
void Jump(const SignalContext& context, ConstSamples stretch, int from, int to, StretchPlan plan) {
  std::array<int16_t, SpeechBuffer::kMaxAppend> storage;
  const Samples rest = std::span(storage).first(stretch.size() - to);
  std::ranges::copy(stretch.subspan(to), rest.begin());
  CrossFade(stretch.subspan(from), rest, rest.first(plan.period));
  context.speech.ReplaceTail(static_cast<int>(stretch.size()) - from, rest);
  if (context.stereo.toSlave) context.stereo.toSlave->stretch = plan;
}

}  // namespace

Mode Accelerate(const SignalContext& context, int decodedLength) {
  const ConstSamples stretch = Stretch(context, decodedLength);
  if (context.speech.Unplayed() < static_cast<int>(stretch.size())) return Mode::kAccelerateFailed;
  const auto plan = Plan(context, stretch);
  if (!plan) return Mode::kAccelerateFailed;

  const int pivot = Pivot(context.rate);
  Jump(context, stretch, pivot - plan->period, pivot, *plan);
  context.statistics.SamplesRemoved(plan->period);
  return plan->lowEnergy ? Mode::kAccelerateLowEnergy : Mode::kAccelerate;
}

Mode PreemptiveExpand(const SignalContext& context, int decodedLength) {
  const ConstSamples stretch = Stretch(context, decodedLength);
  const auto length = static_cast<int>(stretch.size());

  // The start of the stretch may have been played already. It helps the search but cannot change.
  const int oldDataLength = std::max(length - context.speech.Unplayed(), 0);
  if (length - context.rate.Overlap() <= oldDataLength) return Mode::kPreemptiveExpandFailed;
  auto plan = Plan(context, stretch);
  const int pivot = Pivot(context.rate);
  if (!plan || (oldDataLength > pivot && !plan->lowEnergy)) return Mode::kPreemptiveExpandFailed;

  // In quiet audio, any place and any length will do.
  const int place = std::max(pivot, oldDataLength);
  plan->period = std::min(plan->period, length - place);
  Jump(context, stretch, place, place - plan->period, *plan);
  context.statistics.SamplesAdded(plan->period);
  return plan->lowEnergy ? Mode::kPreemptiveExpandLowEnergy : Mode::kPreemptiveExpand;
}

}  // namespace kavrel::tesva
