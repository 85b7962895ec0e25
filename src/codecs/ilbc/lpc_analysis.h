// The encoder's linear prediction (RFC 3951, 3.2 and 3.4).
#pragma once

#include "codecs/ilbc/lsf.h"

namespace kavrel::ilbc {

struct LpcAnalysisState {
  /// Ends with the current block.
  std::array<int16_t, 300> speech{};
  Lsf previousLsf = kMeanLsf;
  Lsf previousQuantizedLsf = kMeanLsf;
};

struct LpcFilters {
  Polynomials quantized;  ///< As the decoder will have them.
  Polynomials weighting;  ///< Denominators of the filters under which errors are judged.
};

/// Analyses the block at the end of `state.speech` and fills in `parameters.lsf`.
LpcFilters KavrelIlbc_AnalyseAndQuantizeLpc(const Mode& mode, LpcAnalysisState& state,
                                            FrameParameters& parameters);

}  // namespace kavrel::ilbc
