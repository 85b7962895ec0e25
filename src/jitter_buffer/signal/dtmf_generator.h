// The two oscillators of a DTMF tone (ITU-T Q.23).
#pragma once

#include <cstdint>
#include <optional>

#include "jitter_buffer/instruction.h"
#include "jitter_buffer/signal/speech_buffer.h"

namespace kavrel::tesva {

class DtmfGenerator {
 public:
  /// Goes on in phase with the previous call, unless the tone was stopped or is another one.
  void Generate(Tone tone, SampleRate rate, Samples out);

  void Stop() { _event.reset(); }
  bool Running() const { return _event.has_value(); }

 private:
  struct Oscillator {
    int32_t coefficientQ14 = 0;  ///< 2 cos w
    int32_t previousQ14 = 0;
    int32_t beforeQ14 = 0;

    int32_t NextQ14();
  };

  static Oscillator Start(int frequencyIndex, SampleRate rate);

  std::optional<int> _event;
  Oscillator _low;
  Oscillator _high;
};

}  // namespace kavrel::tesva
