// An excitation for a lost frame: the last pitch cycle repeated, mixed with noise as far as the
// speech was unvoiced, and fading (RFC 3951, 4.5).
#pragma once

#include "codecs/ilbc/frame.h"
#include "codecs/ilbc/pitch.h"

namespace kavrel::ilbc {

struct ConcealmentState {
  Block history{};  ///< The latest excitation, received or not, the newest last.
  Polynomial polynomial = kFlatPolynomial;  ///< The last one received.
  int concealedSamples = 0;                 ///< In a row.
  Pitch pitch{.lag = kMaxLag};              ///< Measured when a loss begins.
  uint16_t seed = 777;
};

void RecordReceivedBlock(ConcealmentState& state, std::span<const int16_t> excitation,
                         const Polynomial& lastPolynomial);

/// `lag` is the decoder's latest estimate of the pitch period.
void KavrelIlbc_ConcealLoss(ConcealmentState& state, int lag, std::span<int16_t> excitation);

}  // namespace kavrel::ilbc
