/*
 * High-passes a block of speech in the analysis buffer, derives its prediction filters, codes the
 * residual they leave and packs the resulting indices into a frame. Filter memory and older speech
 * stay in EncoderState, so blocks must come in order.
 */
#include "codecs/ilbc/encoder.h"

#include "codecs/ilbc/bitstream.h"
#include "codecs/ilbc/excitation.h"
#include "codecs/ilbc/vector_math.h"
#include "signal_processing/filters.h"

namespace kavrel::ilbc {
namespace {

// The samples in front of `speech` are the filter's memory.
Block Residual(const Mode& mode, const int16_t* speech, const Polynomials& polynomials) {
  Block residual{};
  for (int i = 0; i < mode.subBlocks; ++i) {
    const int at = i * kSubBlockLength;
    KavrelSpl_FilterMaQ12(speech + at, &residual[at], polynomials[i].data(), kOrder + 1,
                          kSubBlockLength);
  }
  return residual;
}

}  // namespace

void KavrelIlbc_InitEncoderState(EncoderState& state, const Mode& mode) { state = {.mode = &mode}; }

void KavrelIlbc_EncodeOneBlock(EncoderState& state, std::span<const int16_t> speech,
                               std::span<uint8_t> frame) {
  const Mode& mode = *state.mode;
  // The block lies in the analysis buffer itself, so that Residual finds the ten older samples
  // right in front of it.
  const auto block = MakeRoom<int16_t>(state.analysis.speech, speech.size());
  std::ranges::copy(speech, block.begin());
  KavrelIlbc_InputHighpass(state.highpass, block);

  FrameParameters parameters;
  const LpcFilters filters = KavrelIlbc_AnalyseAndQuantizeLpc(mode, state.analysis, parameters);
  // The residual is taken with the quantized filters, since those are the ones the decoder can
  // rebuild and invert.
  EncodeResidual(mode, Residual(mode, block.data(), filters.quantized), filters, parameters);

  KavrelIlbc_ConvertIndicesForPacking(parameters);
  KavrelIlbc_WriteFrameBits(mode, parameters, frame);
}

}  // namespace kavrel::ilbc
