#include <gtest/gtest.h>

#include <thread>

#include "support/allocation_counter.h"
#include "support/ports.h"
#include "support/test_engine.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

RTCPStatistics StatisticsOf(const TestEngine& engine, int channel) {
  RTCPStatistics stats;
  engine.Must(engine.rtp.GetRTCPStatistics(channel, stats));
  return stats;
}

// Two channels that talk to each other: the simulated card, real sockets and all of the processing.
TEST(SettledCall, AllocatesNothing) {
  // The CPU sampler allocates once a second on a thread of its own; without this it cannot start.
  const win32::InstalledLibrary noCounters("ntdll.dll", {});
  win32::SteppedClock clock;
  const TestEngine engine;
  engine.Must(engine.base.Init());
  engine.Must(engine.processing.SetAgcStatus(true));
  engine.Must(engine.processing.SetEcStatus(true));
  engine.Must(engine.processing.SetNsStatus(true));

  const int ports[] = {FreePortPair(), FreePortPair()};
  for (const int channel : {0, 1}) {
    engine.Must(engine.base.CreateChannel());
    engine.Must(engine.base.SetLocalReceiver(channel, ports[channel], kDefaultPort, kLoopback));
    engine.Must(engine.base.SetSendDestination(channel, ports[1 - channel], kLoopback));
    engine.Must(engine.codec.SetSendCodec(channel, engine.Codec("G722", 16000)));
    engine.Must(engine.rtp.SetRTCP_CNAME(channel, "settled"));
    engine.Must(engine.base.StartReceive(channel));
  }
  for (const int channel : {0, 1}) engine.Start(channel);

  // Time stands still until the sockets have caught up, or a busy machine would grow their queues.
  const auto delivered = [&] {
    const RTCPStatistics a = StatisticsOf(engine, 0);
    const RTCPStatistics b = StatisticsOf(engine, 1);
    return a.packetsSent == b.packetsReceived && b.packetsSent == a.packetsReceived;
  };
  const auto run = [&](int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      clock.Advance(10, win32::kAudioThreads);
      while (!delivered()) std::this_thread::yield();
    }
    return StatisticsOf(engine, 0).packetsReceived;
  };
  // Reports come from the timer thread, which waits in real time.
  const auto hasReport = [&](int channel) {
    char name[kCnameTextSize];
    return engine.rtp.GetRemoteRTCP_CNAME(channel, name) == 0;
  };
  while (!hasReport(0) || !hasReport(1)) run(1);

  const int settling = run(10);
  const uint64_t before = TotalAllocations();
  const int total = run(10);
  const uint64_t allocations = TotalAllocations() - before;

  EXPECT_EQ(allocations, 0u);
  EXPECT_NEAR(total - settling, 500, 1);
}

}  // namespace
}  // namespace kavrel::test
