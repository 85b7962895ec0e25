// Not run under Wine's tests: there, a socket closed in mid-traffic now and then leaves one of its
// receives without a completion when a new socket binds the same port at once, as here, and the
// close waits for it. Windows guarantees that completion; close_with_pending_calls.cpp shows Wine
// missing it with Winsock alone. scripts/windows-stress.sh runs both in a loop.
#include <gtest/gtest.h>

#include <atomic>

#include "support/ports.h"
#include "support/wait.h"
#include "transport_fixture.h"

namespace kavrel::test {
namespace {

using UdpChurn = testing::TestWithParam<uint8_t>;

// The station sends to itself and answers every datagram, so a delivery is always trying to send.
TEST_P(UdpChurn, SetUpAndDestructionNeitherHangNorLeak) {
  const int handlesBefore = OpenHandles();
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> delivered{0};
    Station station(GetParam());
    const uint16_t sourcePort = FreePortPair();
    station.onDatagram = [&](const Datagram& datagram) {
      (datagram.rtcp ? SendRtp : SendRtcp)(*station, "answer");
      ++delivered;
    };
    ASSERT_EQ(station->InitializeSendSockets(kLoopback, station.port), 0);
    for (int setUp = 0; setUp < 5; ++setUp) {
      station.Listen();
      if (setUp >= 3) {
        ASSERT_EQ(station->InitializeSourcePorts(sourcePort), 0);
      }
      const int target = delivered + 32;
      for (int i = 0; i < 8; ++i) ASSERT_EQ(SendRtp(*station, "ping"), 4);
      ASSERT_TRUE(WaitUntil([&] { return delivered >= target; }));
    }
  }
  EXPECT_EQ(OpenHandles(), handlesBefore);
}

INSTANTIATE_TEST_SUITE_P(Workers, UdpChurn, testing::Values(1, 4));

}  // namespace
}  // namespace kavrel::test
