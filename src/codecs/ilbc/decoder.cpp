/*
 * Unpacks a frame into parameters, turns these into an excitation with one polynomial per
 * sub-block, and filters that into speech. A frame that is marked empty or fails the range check
 * gets its excitation from the concealment state instead, which received frames keep up to date.
 * Filter memories, polynomials, pitch lag and the last frame's origin carry over in DecoderState,
 * so blocks must be decoded in playing order.
 */
#include "codecs/ilbc/decoder.h"

#include <algorithm>
#include <optional>

#include "codecs/ilbc/bitstream.h"
#include "codecs/ilbc/excitation.h"
#include "platform/trace.h"
#include "signal_processing/filters.h"

namespace kavrel::ilbc {
namespace {

constinit const Tracer trace(kTraceAudioCoding);

// What speech is synthesised from.
struct Source {
  Block excitation{};
  Polynomials polynomials{};
};

std::optional<FrameParameters> Unpack(const Mode& mode, std::span<const uint8_t> frame) {
  FrameParameters parameters;
  const bool empty = KavrelIlbc_ReadFrameBits(mode, frame, parameters);
  KavrelIlbc_ConvertIndicesAfterUnpacking(parameters);
  if (empty) {
    trace.Debug("iLBC: a frame marked empty, concealed");
    return std::nullopt;
  }
  // Later steps use these fields as positions and indices without checking them again. Rejecting
  // the frame here leaves the decoder's state untouched, so concealment continues from the last
  // good block.
  if (!IsDecodable(mode, parameters)) return std::nullopt;
  return parameters;
}

Source Receive(DecoderState& state, const FrameParameters& parameters) {
  const Mode& mode = *state.mode;
  Source source;
  source.polynomials = KavrelIlbc_InterpolateLsfForDecoding(mode, parameters, state.previousLsf);
  source.excitation = KavrelIlbc_DecodeResidual(mode, parameters, source.polynomials);
  // Taken before enhancement, so a later loss repeats the excitation as it was decoded. The
  // polynomial is that of sub-block 3 or 5, the nearest to whatever follows.
  RecordReceivedBlock(state.concealment, mode.BlockAt(source.excitation.data()),
                      source.polynomials[mode.subBlocks - 1]);
  return source;
}

Source Conceal(DecoderState& state) {
  Source source;
  source.polynomials.fill(state.concealment.polynomial);
  KavrelIlbc_ConcealLoss(state.concealment, state.lag,
                         state.mode->BlockAt(source.excitation.data()));
  return source;
}

// As many sub-blocks as `speech` has room for.
void Synthesize(SynthesisState& state, const Source& source, std::span<int16_t> speech) {
  std::array<int16_t, kOrder + kMaxBlockLength> work;
  std::ranges::copy(state.memory, work.begin());
  for (size_t at = 0; at < speech.size(); at += kSubBlockLength) {
    KavrelSpl_FilterArQ12(&source.excitation[at], &work[kOrder + at],
                          source.polynomials[at / kSubBlockLength].data(), kOrder + 1,
                          kSubBlockLength);
  }
  // The last ten outputs, saved before the high-pass filter changes them, since the recursion must
  // continue from its own output. For 160 samples they are work[160] to work[169].
  std::copy_n(&work[speech.size()], kOrder, state.memory.begin());
  std::copy_n(&work[kOrder], speech.size(), speech.begin());
  KavrelIlbc_OutputHighpass(state.highpass, speech);
}

// We never saw the audio with which the caller filled the gap. So the filters forget what came
// before it, and are run in on a past made up from the new frame.
void RestartAfterGap(DecoderState& state, const Polynomials& polynomials) {
  const Mode& mode = *state.mode;
  const Enhancer::LeadIn leadIn = state.enhancer.ExtendBackward(mode, state.lag);
  state.enhancer.ReplaceWith(mode, leadIn);
  // Enhance takes the polynomials of the delayed sub-blocks from here, and those from before the
  // gap would not fit the new lead-in.
  state.previousPolynomials = polynomials;

  Source past;
  std::ranges::copy(leadIn, past.excitation.begin());
  past.polynomials.fill(polynomials[mode.subBlocks - 1]);
  Enhancer::LeadIn unheard;
  state.synthesis = {};
  Synthesize(state.synthesis, past, std::span(unheard).first(mode.enhancerDelay));
}

// The enhanced excitation, with the polynomials delayed as much as it is.
Source Enhance(DecoderState& state, const Source& source) {
  const Mode& mode = *state.mode;
  state.enhancer.Append(mode.BlockAt(source.excitation.data()));
  if (state.previousFrame == FrameOrigin::kConcealed) {
    state.enhancer.FadeInto(mode, state.enhancer.ExtendBackward(mode, state.lag));
  } else if (state.previousFrame == FrameOrigin::kConcealedByCaller) {
    RestartAfterGap(state, source.polynomials);
  }

  Source enhanced;
  state.lag = state.enhancer.KavrelIlbc_Enhance(mode, mode.BlockAt(enhanced.excitation.data()));
  const int late = mode.enhancerDelay / kSubBlockLength;
  for (int i = 0; i < mode.subBlocks; ++i) {
    // In 30 ms mode the delay is two sub-blocks, so 0 and 1 take the previous block's 4 and 5, and
    // 2 takes this block's 0.
    enhanced.polynomials[i] = i < late ? state.previousPolynomials[mode.subBlocks - late + i]
                                       : source.polynomials[i - late];
  }
  return enhanced;
}

// Without the enhancer's history, the search has to fit in one block.
int LagWithinBlock(const Mode& mode, const Block& excitation) {
  // Window and longest lag together span 159 of 160 samples, or 199 of 240. Modes are told apart
  // by address, so the state must point to kMode20Ms itself, not to a copy.
  const bool shortBlock = &mode == &kMode20Ms;
  const int window = shortBlock ? 60 : 80;
  const int maxLag = shortBlock ? 99 : 119;
  return KavrelIlbc_FindLag(mode.BlockAt(excitation.data()), window, kMinLag, maxLag).lag;
}

}  // namespace

void KavrelIlbc_InitDecoderState(DecoderState& state, const Mode& mode, bool useEnhancer) {
  // Every field not named here returns to its default, which clears all history. The mode is kept
  // by pointer and must outlive the state.
  state = {.mode = &mode, .useEnhancer = useEnhancer};
}

void KavrelIlbc_DecodeOneBlock(DecoderState& state, std::span<const uint8_t> frame,
                               std::span<int16_t> speech) {
  const auto parameters = Unpack(*state.mode, frame);
  const Source source = parameters ? Receive(state, *parameters) : Conceal(state);
  if (state.useEnhancer) {
    Synthesize(state.synthesis, Enhance(state, source), speech);
  } else {
    state.lag = LagWithinBlock(*state.mode, source.excitation);
    Synthesize(state.synthesis, source, speech);
  }
  // Set only now, because Enhance still needs the polynomials of the block before.
  state.previousPolynomials = source.polynomials;
  state.previousFrame = parameters ? FrameOrigin::kDecoded : FrameOrigin::kConcealed;
}

}  // namespace kavrel::ilbc
