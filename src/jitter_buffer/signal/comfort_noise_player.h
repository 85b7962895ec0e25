// Plays the noise that the far end describes in its silence descriptors (SID, RFC 3389).
#pragma once

#include <cstdint>
#include <span>

#include "jitter_buffer/signal/signal_context.h"

namespace kavrel::tesva {

/// Failures are the decoder's error codes and leave silence.
class ComfortNoisePlayer {
 public:
  /// Borrows a CngDecoderInst; null gives it back.
  void SetDecoder(void* decoder) { _decoder = decoder; }
  void Restart();

  /// Whether there is a source for the next block: the decoder, or a master that plays noise.
  bool Available(const SignalContext& context) const;

  [[nodiscard]] KavrelTesva_Error LoadSid(std::span<const uint8_t> sid);

  /// Adds one block to the speech buffer. The first of a pause fades in over the overlap.
  [[nodiscard]] KavrelTesva_Error AppendBlock(const SignalContext& context, bool newPeriod);

  /// More of the same noise, to fade out of.
  [[nodiscard]] KavrelTesva_Error Generate(const SignalContext& context, Samples out,
                                           bool newPeriod = false);

 private:
  KavrelTesva_Error DecoderError() const;

  void* _decoder = nullptr;
};

}  // namespace kavrel::tesva
