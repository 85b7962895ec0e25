/*
 * Joins newly decoded audio to a concealment that was under way. It first builds the audio that
 * would have followed, unplayed samples and then repeats of one concealment period, and looks in
 * it for the place where the decoded audio fits best. The decoded audio is brought near the
 * concealment's level, cross-faded in at that place and ramped back up. The unplayed tail of the
 * speech buffer is then replaced by the result. In stereo, the master's join is offered to the
 * slave.
 */
#include "jitter_buffer/signal/merge.h"

#include <array>

#include "jitter_buffer/signal/mixing.h"
#include "jitter_buffer/signal/pitch_search.h"

namespace kavrel::tesva {
namespace {

// Unplayed audio before this many samples stays as it is.
constexpr int kMaxOldSamples = 840;

// At 4 kHz.
constexpr int kPatternLength = 40;
// With the pattern, the search reads 60 + 40 samples at 4 kHz, or 200 at 8 kHz, which kSearchSpan
// has to cover.
constexpr int kMaxSearchLags = 60;

// At 8 kHz.
constexpr int kSearchSpan = 202;
constexpr int kMaxFadeLength = 60;
// Full gain is 2^20, so a rise from silence takes about 250 samples at 8 kHz, some 31 ms.
constexpr int kUnmuteSlopeQ20 = 4194;

// The index in `expansion`, `earliest` or later, at which `decoded` fits best.
int FindJoin(ConstSamples expansion, ConstSamples decoded, int earliest, int period,
             SampleRate rate) {
  const int start = earliest - earliest % Decimation(rate);
  std::array<int16_t, kMaxSearchLags + kPatternLength> lowExpansion;
  std::array<int16_t, kPatternLength> lowDecoded;
  DownsampleTo4kHz(expansion.subspan(start), lowExpansion, rate);
  DownsampleTo4kHz(decoded, lowDecoded, rate);

  std::array<int32_t, kMaxSearchLags> values;
  // Lags past one period would only find the same fit again. A period of 100 at 8 kHz gives 51
  // lags.
  const auto correlation =
      std::span(values).first(std::min(kMaxSearchLags, period / Decimation(rate) + 1));
  Correlate(lowDecoded, lowExpansion, 0, 1, correlation);

  const int index = start + TakePeak(correlation, rate).offset;
  // Rounding `start` down can put the peak just before `earliest`; one period later the phase is
  // about the same.
  return index < earliest ? index + period : index;
}

int ChooseJoin(const SignalContext& context, ConstSamples expansion, ConstSamples decoded,
               int earliest, int period) {
  const auto [toSlave, fromMaster] = context.stereo;
  if (fromMaster && fromMaster->mergeIndex) {
    const int index = *fromMaster->mergeIndex;
    // An index equal to the size is allowed: nothing is left to fade from, and the decoded audio
    // simply follows.
    if (index >= earliest && index <= static_cast<int>(expansion.size())) return index;
  }
  const int index = FindJoin(expansion, decoded, earliest, period, context.rate);
  if (toSlave) toSlave->mergeIndex = index;
  return index;
}

}  // namespace

void Merge(const SignalContext& context, Expand& expand, Samples decoded, int& muteFactorQ14) {
  const SampleRate rate = context.rate;
  // Must precede the copy of the tail below, because it reshapes the end of the speech buffer to
  // lead into this period.
  const ConstSamples period = expand.NextPeriod(context, Expand::Use::kReference);
  const int oldLength = std::min(context.speech.Unplayed(), kMaxOldSamples);
  const auto decodedLength = static_cast<int>(decoded.size());

  // The result must be no shorter than what it replaces, and must fill this block.
  const int earliest =
      std::max(std::max(oldLength, rate.Block() + rate.Overlap()) - decodedLength, 0);

  // What would have been played had the packet not come.
  std::array<int16_t, kMaxOldSamples + kSearchSpan * kMaxFsMult> storage;
  // At 8 kHz with 40 old and 80 decoded samples, `earliest` is 85 - 80 = 5 and the expansion holds
  // 5 + 202 = 207.
  const Samples expansion =
      std::span(storage).first(std::max(oldLength, earliest + kSearchSpan * rate.Mult()));
  std::ranges::copy(context.speech.Tail(oldLength), expansion.begin());
  Tile(period, expansion.subspan(oldLength));

  const ConstSamples opening = Opening(decoded, rate);
  muteFactorQ14 =
      std::max(muteFactorQ14 * expand.MuteQ14() >> 14,
               AttenuationQ14(Energy(opening), Energy(expansion.first(opening.size()))));

  const int index =
      ChooseJoin(context, expansion, decoded, earliest, static_cast<int>(period.size()));
  // Follows the search, which compares unscaled audio, and precedes the cross-fade, which needs
  // the adjusted level. The gain reached goes back to the caller.
  muteFactorQ14 = Ramp(decoded, muteFactorQ14, kUnmuteSlopeQ20 / rate.Mult());
  const ConstSamples fading = expansion.subspan(index);
  const int fadeLength =
      std::min({static_cast<int>(fading.size()), kMaxFadeLength * rate.Mult(), decodedLength});
  CrossFade(fading, decoded, decoded.first(fadeLength));

  // With a join at 20, the 40 old samples become 20 and 80 decoded ones follow, 100 in all.
  context.speech.ReplaceTail(oldLength, expansion.first(index));
  context.speech.Append(decoded);
  // Negative when the join cuts unplayed audio short: 20 - 40 = -20 in that example.
  context.statistics.SamplesExpanded(index - oldLength, expand.MuteQ14() > 0);
}

}  // namespace kavrel::tesva
