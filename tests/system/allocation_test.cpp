#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "support/ports.h"
#include "support/test_engine.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

// The call of the console driver: the simulated card, real sockets, and all of the processing.
TEST(SettledCall, AllocatesNothing) {
  // The CPU sampler allocates once a second on a thread of its own; without this it cannot start.
  const win32::InstalledLibrary noCounters("ntdll.dll", {});
  win32::SteppedClock clock;
  const TestEngine engine;
  engine.Must(engine.base.Init());
  engine.Must(engine.processing.SetAgcStatus(true));
  engine.Must(engine.processing.SetEcStatus(true));
  engine.Must(engine.processing.SetNsStatus(true));

  const int channel = engine.Must(engine.base.CreateChannel());
  const int port = FreePortPair();
  engine.Must(engine.base.SetLocalReceiver(channel, port, kDefaultPort, kLoopback));
  engine.Must(engine.base.SetSendDestination(channel, port, kLoopback));
  engine.Must(engine.codec.SetSendCodec(channel, engine.Codec("G722", 16000)));
  engine.Must(engine.codec.SetVADStatus(channel, true));
  engine.Start(channel);

  const auto run = [&](int seconds) {
    for (int i = 0; i < seconds * 100; ++i) clock.Advance(10, win32::kAudioThreads);
    RTCPStatistics stats;
    engine.Must(engine.rtp.GetRTCPStatistics(channel, stats));
    return stats.packetsSent;
  };
  const int settling = run(20);
  const uint64_t before = TotalAllocations();
  const int total = run(20);
  const uint64_t allocations = TotalAllocations() - before;

  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(total - settling, 300);
}

}  // namespace
}  // namespace kavrel::test
