// Changes the delay without changing the pitch, by removing or repeating one pitch period. That is
// inaudible only where two neighbouring periods are alike or the audio is as quiet as the
// background, so either operation may decline.
#pragma once

#include "jitter_buffer/instruction.h"
#include "jitter_buffer/signal/signal_context.h"

namespace kavrel::tesva {

/// Both work in place on the end of the speech buffer: on the `decodedLength` samples just added,
/// and on earlier ones as far as needed to make 30 ms. The result says what was done.
Mode Accelerate(const SignalContext& context, int decodedLength);
Mode PreemptiveExpand(const SignalContext& context, int decodedLength);

}  // namespace kavrel::tesva
