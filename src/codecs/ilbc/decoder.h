// One frame to one block of speech (RFC 3951, 4).
#pragma once

#include "codecs/ilbc/concealment.h"
#include "codecs/ilbc/enhancer.h"
#include "codecs/ilbc/highpass.h"
#include "codecs/ilbc/lsf.h"

namespace kavrel::ilbc {

enum class FrameOrigin { kDecoded, kConcealed, kConcealedByCaller };

/// The filters between the excitation and the output.
struct SynthesisState {
  std::array<int16_t, kOrder> memory{};
  HighpassState highpass;
};

struct DecoderState {
  const Mode* mode = &kMode30Ms;
  bool useEnhancer = true;

  FrameOrigin previousFrame = FrameOrigin::kDecoded;
  Lsf previousLsf = kMeanLsf;
  Polynomials previousPolynomials = {kFlatPolynomial, kFlatPolynomial, kFlatPolynomial,
                                     kFlatPolynomial, kFlatPolynomial, kFlatPolynomial};
  int lag = kMinLag;  ///< The latest pitch period, kept in case the next frame is lost.

  ConcealmentState concealment;
  Enhancer enhancer;
  SynthesisState synthesis;
};

void KavrelIlbc_InitDecoderState(DecoderState& state, const Mode& mode, bool useEnhancer);

/// The spans have the sizes of the state's mode. An empty or invalid frame is concealed.
void KavrelIlbc_DecodeOneBlock(DecoderState& state, std::span<const uint8_t> frame,
                               std::span<int16_t> speech);

}  // namespace kavrel::ilbc
