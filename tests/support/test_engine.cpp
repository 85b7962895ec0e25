/*
 * Shortens engine calls in tests by turning a failed result into an exception or an error code.
 */
#include "support/test_engine.h"

#include <stdexcept>
#include <string>

namespace kavrel::test {

int TestEngine::ErrorOf(int result) const { return result == -1 ? base.LastError() : result; }

int TestEngine::Must(int result) const {
  // Any result from 0 up may carry a value, such as a channel number, so it is handed back.
  if (result >= 0) return result;
  throw std::runtime_error("an engine call failed with " + std::to_string(base.LastError()));
}

CodecInst TestEngine::Codec(std::string_view name, int frequencyHz) const {
  CodecInst found;
  for (int index = 0; index < codec.NumOfCodecs(); ++index) {
    Must(codec.GetCodec(index, found));
    // Both must match, as one name may be listed at several rates.
    if (found.plname == name && found.plfreq == frequencyHz) return found;
  }
  throw std::runtime_error("no codec " + std::string(name));
}

void TestEngine::Start(int channel) const {
  // A failure throws at once and leaves the earlier steps running.
  Must(base.StartReceive(channel));
  Must(base.StartPlayout(channel));
  Must(base.StartSend(channel));
}

}  // namespace kavrel::test
