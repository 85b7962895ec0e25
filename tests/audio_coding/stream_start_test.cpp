// How a received stream begins: at any first timestamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio_coding/simulated_call.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

// What a listener hears of a call, and the delay at every block.
struct Heard {
  Samples output;
  std::vector<SpeechType> types;
  std::vector<int> delaysMs;
};

Heard CallFrom(const CodecInst& codec, uint32_t firstTimestamp, SampleView speech) {
  SimulatedCall call(codec);
  call.inputTimestamp = firstTimestamp;
  call.Run(speech);
  Heard heard{.output = call.output};
  for (const SimulatedCall::Block& block : call.blocks) {
    heard.types.push_back(block.type);
    heard.delaysMs.push_back(block.delayMs);
  }
  return heard;
}

TEST(StreamStart, EveryFirstTimestampPlaysAfterTheSameDelayAndWithTheSameBuffer) {
  for (const char* name : {"PCMU", "G722"}) {
    const CodecInst codec = TableCodec(name);
    const Samples speech = Speech(codec.plfreq, 3);
    const Heard reference = CallFrom(codec, 50000, speech);
    // Only the block before the first packet is not speech, and the delay stays near a packet.
    EXPECT_EQ(std::ranges::count(reference.types, kNormalSpeech), std::ssize(reference.types) - 1);
    EXPECT_LE(std::ranges::max(reference.delaysMs), 30);

    for (const uint32_t start : {1u, 1000u, 0x80001000u, 0xFFFFFF00u}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(start));
      const Heard heard = CallFrom(codec, start, speech);
      EXPECT_EQ(heard.types, reference.types);
      EXPECT_EQ(heard.delaysMs, reference.delaysMs);
      EXPECT_TRUE(heard.output == reference.output);
    }
  }
}

}  // namespace
}  // namespace kavrel::test
