#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "support/wait.h"
#include "transport_fixture.h"
#include "udp_transport/socket/io_context_pool.h"

namespace kavrel::test {
namespace {

TEST(UdpSocketManager, FirstTransportDecidesTheWorkersAndAtLeastOneRuns) {
  const auto create = [](uint8_t& workers) {
    return TransportPtr(UdpTransport::Create(0, workers));
  };
  uint8_t workers = 0;
  {
    const TransportPtr first = create(workers);
    EXPECT_EQ(workers, 1);
    workers = 4;
    const TransportPtr second = create(workers);
    EXPECT_EQ(workers, 1);
  }
  workers = 3;
  const TransportPtr later = create(workers);
  EXPECT_EQ(workers, 3);
}

TEST(UdpSocketManager, ComesAndGoesWhileThreadsRaceForIt) {
  const int handlesBefore = OpenHandles();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int round = 0; round < 25; ++round) {
        Station station;
        station.Listen();
        ASSERT_EQ(station->InitializeSendSockets(kLoopback, station.port), 0);
        ASSERT_EQ(SendRtp(*station, "ping"), 4);
        ASSERT_EQ(station.Next().payload, "ping");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(OpenHandles(), handlesBefore);
}

TEST(IoContextPool, RecyclesAndFreesOnlyTheSurplus) {
  IoContextPool pool;
  IoContext* const only = pool.PopIoContext();
  pool.PushIoContext(only);
  EXPECT_EQ(pool.Allocated(), 1);

  std::vector<IoContext*> burst(100);
  for (IoContext*& context : burst) context = pool.PopIoContext();
  EXPECT_EQ(burst.front(), only);
  for (size_t i = 0; i < 49; ++i) pool.PushIoContext(burst[i]);
  EXPECT_EQ(pool.Allocated(), 100);
  for (size_t i = 49; i < burst.size(); ++i) pool.PushIoContext(burst[i]);
  EXPECT_EQ(pool.Allocated(), 49);
  for (int i = 0; i < 100; ++i) pool.PushIoContext(pool.PopIoContext());
  EXPECT_EQ(pool.Allocated(), 8);
}

class UdpUnderTraffic : public testing::TestWithParam<int> {
 protected:
  uint8_t Workers() const { return static_cast<uint8_t>(GetParam()); }
};

// A delivery's send finds no RTCP socket, cannot bind one, and closes the socket it arrived on.
TEST_P(UdpUnderTraffic, DeliveryMayCloseItsOwnSocket) {
  Station station(Workers());
  const PlainSocket squatter("0.0.0.0");
  station.onDatagram = [&](const Datagram&) {
    EXPECT_EQ(ErrorOf(station, SendRtcp(*station, "report")), UdpTransport::kUdpBindFailed);
    EXPECT_EQ(station->InitializeSourcePorts(station.port), 0);
  };
  ASSERT_EQ(station->InitializeSendSockets(kLoopback, station.port, squatter.Port()), 0);
  ASSERT_EQ(station->InitializeReceiveSockets(&station, 0, "invalid"), -1);  // Keeps the receiver.
  ASSERT_EQ(SendRtp(*station, "ping"), 4);
  ASSERT_EQ(station->StartReceiving(8), 0);
  EXPECT_EQ(station.Next().payload, "ping");
  EXPECT_FALSE(station->ReceiveSocketsInitialized());
}

TEST_P(UdpUnderTraffic, DeliveryMayDestroyAnotherTransport) {
  const int handlesBefore = OpenHandles();
  {
    Station station(Workers());
    std::optional<Station> other(std::in_place);
    other->Listen();
    station.onDatagram = [&](const Datagram&) { other.reset(); };
    station.Listen();
    PlainSocket().Send("hang up", station.port);
    EXPECT_EQ(station.Next().payload, "hang up");
  }
  EXPECT_EQ(OpenHandles(), handlesBefore);
}

INSTANTIATE_TEST_SUITE_P(Workers, UdpUnderTraffic, testing::Values(1, 4));

}  // namespace
}  // namespace kavrel::test
