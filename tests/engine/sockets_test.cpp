// A channel's socket settings, on the loopback interface.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "looped_engine.h"
#include "support/ports.h"
#include "support/wait.h"

namespace kavrel::test {
namespace {

using Sockets = LoopedEngineTest;

constexpr const char* kHost = "127.0.0.1";

TEST_F(Sockets, ADatagramLeavesFromItsSourcePortAndPassesAMatchingFilter) {
  const int sender = base.CreateChannel();
  const int receiver = base.CreateChannel();
  const int port = FreePortPair();
  ASSERT_EQ(base.SetLocalReceiver(receiver, port, kDefaultPort, kHost), 0);
  const int sourcePort = FreePortPair();
  ASSERT_EQ(base.SetSendDestination(sender, port, kHost, sourcePort), 0);
  ASSERT_EQ(network.SetSourceFilter(receiver, sourcePort, 0, kHost), 0);
  ASSERT_EQ(base.StartReceive(receiver), 0);
  ASSERT_EQ(base.StartSend(sender), 0);

  const Bytes packet = MakeRtp(0, 1, 0);
  int sentBytes = 0;
  ASSERT_EQ(network.SendUDPPacket(sender, packet.data(), 172, sentBytes), 0);
  EXPECT_EQ(sentBytes, 172);
  unsigned int ssrc = 0;
  EXPECT_TRUE(WaitUntil([&] { return rtp.GetRemoteSSRC(receiver, ssrc) == 0 && ssrc != 0; }));

  int rtpPort = 0;
  int rtcpPort = 0;
  int source = 0;
  char ip[kIpAddressTextSize];
  ASSERT_EQ(network.GetSourceInfo(receiver, rtpPort, rtcpPort, ip), 0);
  EXPECT_EQ(rtpPort, sourcePort);
  ASSERT_EQ(network.GetSourceFilter(receiver, rtpPort, rtcpPort, ip), 0);
  EXPECT_EQ(std::pair(rtpPort, rtcpPort), std::pair(sourcePort, 0));
  ASSERT_EQ(base.GetSendDestination(sender, rtpPort, ip, source, rtcpPort), 0);
  EXPECT_EQ(std::tuple(rtpPort, rtcpPort, source), std::tuple(port, port + 1, sourcePort));
  EXPECT_STREQ(ip, kHost);
}

TEST_F(Sockets, AddressesAreTracedOnlyWhenAskedForAndRefusedMarkingWithTheTransportsCode) {
  const int channel = base.CreateChannel();
  const int port = FreePortPair();
  ASSERT_EQ(base.SetLocalReceiver(channel, port, kDefaultPort, kHost), 0);
  ASSERT_EQ(base.SetSendDestination(channel, port, kHost), 0);
  const TraceCapture trace(kTraceStateInfo | kTraceError);
  int rtpPort = 0;
  int rtcpPort = 0;
  int source = 0;
  char ip[kIpAddressTextSize];
  ASSERT_EQ(base.GetLocalReceiver(channel, rtpPort, rtcpPort, ip), 0);
  ASSERT_EQ(base.GetLocalReceiver(channel, rtpPort, rtcpPort, nullptr), 0);
  ASSERT_EQ(base.GetSendDestination(channel, rtpPort, ip, source, rtcpPort), 0);
  ASSERT_EQ(base.GetSendDestination(channel, rtpPort, nullptr, source, rtcpPort), 0);
  ASSERT_EQ(network.SetSendTOS(channel, 46, kKeepPriority, /*useSetSockopt=*/true), 0);
  EXPECT_EQ(ErrorOf(network.SetSendTOS(channel, 10)), ORV_INVALID_TOS);  // Another method.

  const std::string ports =
      "port=" + std::to_string(port) + ", RTCPport=" + std::to_string(port + 1);
  // Without a source port of its own, a channel sends from its receive port.
  const std::string sourceAndRtcp =
      ", sourcePort=" + std::to_string(port) + ", RTCPport=" + std::to_string(port + 1);
  const std::array<std::string, 4> messages = {
      "GetLocalReceiver() => " + ports + ", ipAddr=127.0.0.1", "GetLocalReceiver() => " + ports,
      "GetSendDestination() => " + ports + ", ipAddr=127.0.0.1" + sourceAndRtcp,
      "GetSendDestination() => " + ports + sourceAndRtcp};
  for (const std::string& message : messages) {
    EXPECT_TRUE(TracedAs(trace, "STATEINFO", message)) << message;
  }
  // 6 is the transport's code for a change of method.
  EXPECT_TRUE(TracedAs(trace, "ERROR", "UdpTransport =>  lastError = 6"));
}

TEST_F(Sockets, TheTransportsRefusalsBecomeTheEnginesCodes) {
  const int bound = base.CreateChannel();
  const int other = base.CreateChannel();
  const int port = FreePortPair();
  EXPECT_EQ(ErrorOf(network.SetSendTOS(bound, 46, kKeepPriority, true)), ORV_SOCKET_ERROR);
  ASSERT_EQ(base.SetLocalReceiver(bound, port, kDefaultPort, kHost), 0);
  EXPECT_EQ(ErrorOf(base.SetLocalReceiver(other, port, kDefaultPort, kHost)), ORV_BINDING_FAILED);
  EXPECT_EQ(ErrorOf(network.EnableIPv6(bound)), ORV_INVALID_OPERATION);
  EXPECT_EQ(ErrorOf(network.SetExternalTransport(bound, transport)), ORV_RECEIVE_SOCKETS_EXIST);
  EXPECT_EQ(ErrorOf(network.SetSendGQOS(bound, true, 1)), ORV_SEND_DESTINATION_MISSING);

  ASSERT_EQ(base.SetSendDestination(bound, port, kHost), 0);
  EXPECT_EQ(ErrorOf(network.SetExternalTransport(bound, transport)), ORV_SEND_SOCKETS_EXIST);
  EXPECT_EQ(ErrorOf(network.SetSendGQOS(bound, true, 4)), ORV_INVALID_ARGUMENT);
  ASSERT_EQ(network.SetSendTOS(bound, 46, kKeepPriority, /*useSetSockopt=*/true), 0);
  EXPECT_EQ(ErrorOf(network.SetSendTOS(bound, 10)), ORV_INVALID_TOS);
  int dscp = 0;
  int priority = 0;
  bool bySocketOption = false;
  ASSERT_EQ(network.GetSendTOS(bound, dscp, priority, bySocketOption), 0);
  EXPECT_TRUE(dscp == 46 && bySocketOption);

  ASSERT_EQ(base.StartReceive(bound), 0);
  EXPECT_EQ(ErrorOf(base.SetLocalReceiver(bound, port)), ORV_ALREADY_RECEIVING);
}

}  // namespace
}  // namespace kavrel::test
