/*
 * Checks what a UDP socket, and then a whole transport, do when Windows calls fail. A FailingCalls
 * object counts calls from its own construction, so where a test creates it decides which calls
 * are hit. The socket tests compare the receives still pending in the system with the socket's own
 * count, and the last test moves the failing position through a whole session.
 */
#include "support/wait.h"
#include "transport_fixture.h"
#include "udp_transport/socket/udp_socket_manager.h"
#include "udp_transport/socket/udp_socket_wrapper.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using win32::FailingCalls;

class UdpSocket : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(socket->Bind(AddressOf(kLoopback, port))); }

  // The worker posts receives too, so both counts are polled until they agree at the same moment.
  bool ReceivesSettleAt(int count) const {
    return WaitUntil([&] {
      return win32::PendingReceiveCount(port) == count &&
             socket->ReceiveBuffers() == static_cast<uint32_t>(count);
    });
  }

  // Declaration order matters: the manager needs workers and the socket needs the manager, and
  // destruction runs the other way.
  uint8_t workers = 1;
  const uint16_t port = FreePortPair();
  const UdpSocketManager::Reference manager = UdpSocketManager::Create(0, workers);
  const UdpSocketPtr socket = UdpSocketWrapper::CreateSocket(0, *manager, nullptr, false, false);
};

TEST_F(UdpSocket, CountsOnlyReceivesThatWerePosted) {
  {
    const FailingCalls tenFailures("WSARecvFrom", 3, 10);
    EXPECT_FALSE(socket->StartReceiving(4));
    EXPECT_EQ(socket->ReceiveBuffers(), 2U);
  }
  {
    // Nine failures in a row are outlasted; the ten above were not. Two receives are already
    // posted and four are asked for, yet the count ends at 4, so the argument is a total.
    const FailingCalls nineFailures("WSARecvFrom", 1, 9);
    EXPECT_TRUE(socket->StartReceiving(4));
    EXPECT_TRUE(ReceivesSettleAt(4));
  }
  const FailingCalls repostFails("WSARecvFrom", 1, 10);
  PlainSocket().Send("costs a buffer", port);
  EXPECT_TRUE(ReceivesSettleAt(3));
}

TEST_F(UdpSocket, WorkerTakesOverTheAbortedReceivesOfAnotherThread) {
  ASSERT_TRUE(socket->StartReceiving(4));
  win32::AbortPendingReceives(port);
  EXPECT_TRUE(ReceivesSettleAt(4));
  win32::AbortPendingReceives(port);  // The worker's own are not posted again.
  EXPECT_TRUE(ReceivesSettleAt(0));
}

TEST_F(UdpSocket, ManagerKeepsServingWhileASocketIsActive) {
  EXPECT_FALSE(manager->Stop());
  ASSERT_TRUE(socket->StartReceiving(2));
  socket->Close();
  EXPECT_TRUE(WaitUntil([&] { return socket->Idle(); }));
  EXPECT_EQ(socket->ReceiveBuffers(), 0U);
  EXPECT_FALSE(socket->StartReceiving(1));
  EXPECT_EQ(socket->SendTo(nullptr, 0, AddressOf(kLoopback, port)), -1);
}

TEST(UdpSystemFailure, FailedTimeToLiveCostsTheReceiveRtpSocket) {
  Station station;
  station.Listen();
  const FailingCalls failing("setsockopt", 2);
  EXPECT_EQ(ErrorOf(station, station->InitializeSendSockets("224.1.2.3", station.port)),
            UdpTransport::kUdpMulticastError);
  EXPECT_FALSE(station->ReceiveSocketsInitialized());
}

TEST(UdpSystemFailure, NoFailingCallCrashesHangsOrLeaks) {
  const uint16_t port = FreePortPair();
  const uint16_t sourcePort = FreePortPair();
  Station receiver;
  receiver.transport.reset();  // Each round starts its own socket manager.
  const int handlesBefore = win32::OpenHandleCount();

  // The failing position moves up by one each round, and the first round in which nothing failed
  // ends the loop.
  int nth = 1;
  for (bool failedOne = true; failedOne; ++nth) {
    // Outlives the transport, so calls made during its destruction can fail too.
    const FailingCalls failing(FailingCalls::kAnyCall, nth);
    {
      const TransportPtr transport = MakeTransport(2);
      // Any of these may fail: the round looks only for crashes, hangs and leaks.
      static_cast<void>(transport->InitializeReceiveSockets(&receiver, port, kLoopback));
      static_cast<void>(transport->StartReceiving(2));
      static_cast<void>(transport->InitializeSourcePorts(sourcePort));
      static_cast<void>(transport->InitializeSendSockets(kLoopback, port));
      static_cast<void>(transport->SetToS(46, true));
      SendRtp(*transport, "rtp");
    }
    failedOne = !failing.Failed().empty();
    ASSERT_EQ(win32::OpenHandleCount(), handlesBefore) << failing.Failed() << ", call " << nth;
  }
  // Above 30 means the clean round was at least the 30th, so 29 or more rounds met a failure.
  EXPECT_GT(nth, 30);
}

}  // namespace
}  // namespace kavrel::test
