// Once a call is under way, the engine's 10 ms paths must not touch the heap.
#include <algorithm>
#include <array>

#include "looped_engine.h"
#include "support/allocation_counter.h"
#include "support/measures.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

/// Hands each packet straight back to its channel, under another SSRC.
struct Mirror : Transport {
  explicit Mirror(OrvNetwork& api) : network(api) {}

  int SendPacket(int channel, const void* data, int len) override {
    // A stack array keeps the mirror itself off the heap, since it runs inside the pass being
    // counted. `len` must not exceed its 1500 bytes.
    std::array<uint8_t, 1500> packet;
    std::copy_n(static_cast<const uint8_t*>(data), len, packet.begin());
    // Byte 11 is the last of the RTP header's SSRC, so an SSRC ending in 0x2A comes back ending in
    // 0x2B.
    packet[11] ^= 1;
    EXPECT_EQ(network.ReceivedRTPPacket(channel, packet.data(), len), 0);
    return len;
  }
  int SendRTCPPacket(int /*channel*/, const void* /*data*/, int len) override { return len; }

  OrvNetwork& network;
};

using SteadyState = LoopedEngineTest;

TEST_F(SteadyState, AConferenceWithEveryProcessorOnAllocatesNothing) {
  Mirror mirror(network);
  for (const auto& [name, rateHz] :
       {std::pair{"G722", 16000}, {"PCMU", 8000}, {"PCMA", 8000}, {"L16", 32000}}) {
    const int channel = StartCall(name, rateHz);
    // StartCall has already given the channel a transport, and a second is refused until the first
    // is removed.
    ASSERT_EQ(network.DeRegisterExternalTransport(channel), 0);
    ASSERT_EQ(network.SetExternalTransport(channel, mirror), 0);
    ASSERT_EQ(codec.SetVADStatus(channel, true), 0);
    ASSERT_EQ(processing.SetRxNsStatus(channel, true), 0);
  }
  ASSERT_EQ(processing.SetAgcStatus(true), 0);
  ASSERT_EQ(processing.SetEcStatus(true), 0);
  ASSERT_EQ(processing.SetNsStatus(true), 0);

  const Samples speech = Speech(kRateHz, 4);
  Samples played(speech.size());
  const auto run = [&] {
    for (size_t at = 0; at < speech.size(); at += kBlock) {
      int length = 0;
      EXPECT_EQ(media.ExternalRecordingInsertData(&speech[at], kBlock, kRateHz, 0), 0);
      EXPECT_EQ(media.ExternalPlayoutGetData(&played[at], kRateHz, 0, length), 0);
    }
  };
  // The first pass may allocate while everything reaches its working size. The second is counted
  // and overwrites `played`, so the level check covers that same pass.
  run();
  const uint64_t before = ThreadAllocations();
  run();
  EXPECT_EQ(ThreadAllocations() - before, 0U);
  EXPECT_GT(Rms(played), 300);
  // Ends the calls while `mirror`, a local that the channels refer to, still exists. The fixture
  // is torn down only after it is gone.
  base.Terminate();
}

}  // namespace
}  // namespace kavrel::test
