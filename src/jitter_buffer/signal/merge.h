// Joins decoded audio to a concealment at the point where their waveforms agree best. Time has to
// give by up to one pitch period for that.
#pragma once

#include <algorithm>

#include "jitter_buffer/signal/expand.h"
#include "jitter_buffer/signal/signal_context.h"

namespace kavrel::tesva {

/// Puts `decoded` into the speech buffer. `muteFactorQ14` is the gain of decoded audio: it starts
/// at the level of the concealment and is left wherever it has risen to.
void Merge(const SignalContext& context, Expand& expand, Samples decoded, int& muteFactorQ14);

/// The start of `decoded`, by which its loudness is judged after a concealment.
inline ConstSamples Opening(ConstSamples decoded, SampleRate rate) {
  return decoded.first(std::min<size_t>(decoded.size(), 64 * rate.Mult()));
}

}  // namespace kavrel::tesva
