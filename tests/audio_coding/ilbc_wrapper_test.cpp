// The iLBC wrapper between the module and the codec.
#include <gtest/gtest.h>

#include "audio_coding/codec_db.h"
#include "audio_coding/simulated_call.h"
#include "audio_coding/wrappers/codec_wrapper.h"
#include "support/measures.h"
#include "support/speech.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

// Only the sender is told of each new size; the receiver has to find the mode from what arrives.
TEST(IlbcWrapper, ThePacketSizeChoosesTheModeAndTheReceiverFollows) {
  const Samples speech = Speech(8000, 3, Talker::kReader);
  SimulatedCall call(TableCodec("ILBC"), {.loss = 0.05});
  for (const auto& [packetSize, bytes] : {std::pair{160, 38u}, {480, 100}, {320, 76}, {240, 50}}) {
    CodecInst codec = TableCodec("ILBC", -1, packetSize);
    // A 20 ms frame takes 38 bytes, and 38 * 8 / 0.02 is 15200 bit/s; a 30 ms frame takes 50. So
    // 480 samples make two frames of 50 bytes, and 100 % 38 is 24, which selects 13300.
    codec.rate = bytes % 38 == 0 ? 15200 : 13300;
    ASSERT_EQ(call.sender->RegisterSendCodec(codec), 0);
    size_t lastSize = 0;
    // The hook refers to this round's lastSize, so each round must set it anew before Run.
    call.drop = [&](const RtpPacket& packet) {
      lastSize = packet.payload.size();
      return false;
    };
    call.Run(speech);
    EXPECT_EQ(lastSize, bytes);
    EXPECT_NEAR(LevelDb(std::span(call.output).last(speech.size())), LevelDb(speech), 1.5);
  }
  EXPECT_GT(call.Count(kPLC), 20);
}

TEST(IlbcWrapper, RefusesSizesAndRatesOfNeitherMode) {
  const TraceCapture trace;
  const auto decodeLock = RWLock::Create();
  ACMEncoderParams params{TableCodec("ILBC")};
  const auto wrapper = ACMCodecDB::CreateCodecInstance(params.codecInstant);
  // No module is involved, so the test supplies the lock, declared before the wrapper in order to
  // outlive it.
  wrapper->SetDecodeLock(decodeLock.get());
  EXPECT_EQ(wrapper->SetBitRate(13300), -1);
  ASSERT_EQ(wrapper->InitEncoder(params, true), 0);
  // 50 bytes per 30 ms come to 13333 bit/s, but the mode is only known as 13300.
  EXPECT_EQ(wrapper->SetBitRate(13333), -1);
  EXPECT_EQ(wrapper->SetBitRate(15200), 0);
  ASSERT_EQ(wrapper->EncoderParams(params), 0);
  EXPECT_EQ(params.codecInstant.rate, 15200);

  // 400 is a multiple of neither 160 nor 240.
  params.codecInstant.pacsize = 400;
  EXPECT_EQ(wrapper->InitEncoder(params, true), -1);
  EXPECT_EQ(wrapper->InitDecoder(params, true), -1);
  EXPECT_NE(trace.WaitFor("InternalInitDecoder: invalid processing block"), "");
}

}  // namespace
}  // namespace kavrel::test
