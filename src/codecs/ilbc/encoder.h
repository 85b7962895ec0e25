// One block of speech to one frame (RFC 3951, 3).
#pragma once

#include "codecs/ilbc/highpass.h"
#include "codecs/ilbc/lpc_analysis.h"

namespace kavrel::ilbc {

struct EncoderState {
  const Mode* mode = &kMode30Ms;
  HighpassState highpass;
  LpcAnalysisState analysis;
};

void KavrelIlbc_InitEncoderState(EncoderState& state, const Mode& mode);

/// The spans have the sizes of the state's mode.
void KavrelIlbc_EncodeOneBlock(EncoderState& state, std::span<const int16_t> speech,
                               std::span<uint8_t> frame);

}  // namespace kavrel::ilbc
