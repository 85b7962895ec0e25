/*
 * Drives whole transports over loopback through their public calls. A Station is both transport
 * and receiver: the test thread sends, and the worker queues what arrives for Next. RTP uses a
 * station's port and RTCP the one above it, so the source port and the rtcp flag show which
 * sockets a datagram went through. Where nothing should be delivered, a test waits for a trace
 * line or a later datagram rather than for time to pass.
 */
#include <random>
#include <set>

#include "support/trace_capture.h"
#include "transport_fixture.h"

namespace kavrel::test {
namespace {

using enum UdpTransport::ErrorCode;

// The starting values differ from an empty text and from the ports expected, so a query that fills
// nothing in makes the comparison fail.
struct Info {
  char ip[UdpTransport::kIpTextSize] = "unset";
  char group[UdpTransport::kIpTextSize] = "unset";
  uint16_t rtp = 1;
  uint16_t rtcp = 1;
};

Info LastSender(const Station& station) {
  Info info;
  station->RemoteSocketInformation(info.ip, info.rtp, info.rtcp);
  return info;
}

Info LocalSide(const Station& station) {
  Info info;
  station->ReceiveSocketInformation(info.ip, info.rtp, info.rtcp, info.group);
  return info;
}

class UdpLoopback : public testing::TestWithParam<const char*> {};

TEST_P(UdpLoopback, DeliversTenThousandDatagramsIntact) {
  constexpr int kDatagrams = 10000;
  constexpr int kBurst = 8;  // Paced by delivery, so that no buffer can overflow.
  const char* const ip = GetParam();
  if (PlainSocket(ip).Port() == 0) GTEST_SKIP() << "this host has no " << ip;
  Station sender;
  Station receiver;
  // Must come before the set-up calls, because binding fixes the IP version.
  if (AddressOf(ip, 0).family == SocketAddress::Family::kIpV6) {
    ASSERT_EQ(sender->EnableIpV6(), 0);
    ASSERT_EQ(receiver->EnableIpV6(), 0);
  }
  receiver.Listen(ip);
  ASSERT_EQ(sender->InitializeSourcePorts(sender.port), 0);
  ASSERT_EQ(sender->InitializeSendSockets(ip, receiver.port), 0);

  std::minstd_rand random(1);
  for (int burst = 0; burst < kDatagrams / kBurst; ++burst) {
    const bool rtcp = burst % 10 == 0;
    // Order within a burst is not checked. Equal payloads can occur, above all short ones, and a
    // multiset keeps each copy.
    std::multiset<std::string> inFlight;
    for (int i = 0; i < kBurst; ++i) {
      // Each burst opens with a 1600-byte payload, the largest size accepted; the rest are 1 +
      // 0..1599 bytes long.
      std::string payload(i == 0 ? 1600 : 1 + random() % 1600, '\0');
      for (char& byte : payload) byte = static_cast<char>(random());
      ASSERT_EQ((rtcp ? SendRtcp : SendRtp)(*sender, payload), static_cast<int>(payload.size()));
      inFlight.insert(std::move(payload));
    }
    while (!inFlight.empty()) {
      const Datagram datagram = receiver.Next();
      // Removes one matching copy. If a datagram is lost, Next gives back an empty payload, which
      // is never in the set as sizes start at 1, and the test stops here.
      ASSERT_TRUE(inFlight.extract(datagram.payload)) << "burst " << burst;
      ASSERT_EQ(datagram.rtcp, rtcp);
      ASSERT_EQ(datagram.fromIp, ip);
      ASSERT_EQ(datagram.fromPort, sender.port + (rtcp ? 1 : 0));
    }
  }
  // The last burst, 1249, was RTP, yet the RTCP port from burst 1240 is still known: the two ports
  // are kept separately.
  const Info last = LastSender(receiver);
  EXPECT_STREQ(last.ip, ip);
  EXPECT_EQ(last.rtp, sender.port);
  EXPECT_EQ(last.rtcp, sender.port + 1);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, UdpLoopback, testing::Values(kLoopback, "::1"));

TEST(UdpTransport, AddressFilterBlocksOtherSenders) {
  const TraceCapture trace(kTraceStream);
  Station station;
  station.Listen();
  char filter[UdpTransport::kIpTextSize];
  EXPECT_EQ(station->FilterIP(filter), -1);
  ASSERT_EQ(station->SetFilterIP("127.0.0.2"), 0);
  EXPECT_EQ(ErrorOf(station, station->SetFilterIP("a.b.c.d")), kUdpFilterError);
  ASSERT_EQ(station->FilterIP(filter), 0);
  EXPECT_STREQ(filter, "127.0.0.2");

  const PlainSocket peer;
  peer.Send("blocked", station.port);
  peer.Send("blocked", station.port + 1);
  // A blocked datagram never reaches the receiver, so the trace is what shows that it came in and
  // was dropped.
  EXPECT_NE(trace.WaitFor("Incoming RTP packet blocked by IP filter"), "");
  EXPECT_NE(trace.WaitFor("Incoming RTCP packet blocked by IP filter"), "");

  // Null turns the filter off; the loopback address then matches the peer. The cast gives the list
  // a single element type.
  for (const char* const passing : {static_cast<const char*>(nullptr), kLoopback}) {
    ASSERT_EQ(station->SetFilterIP(passing), 0);
    peer.Send("passes", station.port);
    EXPECT_EQ(station.Next().payload, "passes");
  }
}

TEST(UdpTransport, PortFilterBlocksWithoutRecordingTheSender) {
  const TraceCapture trace(kTraceStream);
  Station station;
  station.Listen();
  const PlainSocket rtpPeer;
  const PlainSocket rtcpPeer;
  const PlainSocket stranger("127.0.0.2");
  ASSERT_EQ(station->SetFilterPorts(rtpPeer.Port(), rtcpPeer.Port()), 0);
  rtpPeer.Send("rtp", station.port);
  rtcpPeer.Send("rtcp", station.port + 1);
  // Two sockets may deliver in either order, and the flags differ only if one datagram of each
  // kind came.
  EXPECT_NE(station.Next().rtcp, station.Next().rtcp);

  stranger.Send("blocked", station.port + 1);
  EXPECT_NE(trace.WaitFor("Incoming RTCP packet blocked by filter incoming from port:" +
                          std::to_string(stranger.Port()) +
                          " allowed port:" + std::to_string(rtcpPeer.Port())),
            "");
  EXPECT_STREQ(LastSender(station).ip, kLoopback);
  EXPECT_EQ(LastSender(station).rtcp, rtcpPeer.Port());

  stranger.Send("blocked", station.port);
  EXPECT_NE(trace.WaitFor("Incoming RTP packet blocked by filter"), "");
  // Unlike the RTCP case above, a blocked RTP datagram empties the stored address, while the RTP
  // port stays that of the accepted peer.
  EXPECT_STREQ(LastSender(station).ip, "");
  EXPECT_EQ(LastSender(station).rtp, rtpPeer.Port());
  EXPECT_EQ(station.Queued(), 0U);
}

TEST(UdpTransport, FailedSetUpGivesItsErrorAndLeavesTheTransportUsable) {
  Station station;
  // ErrorOf yields kUdpNoError unless the call returned -1, so each comparison below also proves
  // that the call failed.
  const auto receiveOn = [&](uint16_t port, const char* ip, const char* group, uint16_t rtcpPort) {
    return ErrorOf(station, station->InitializeReceiveSockets(&station, port, ip, group, rtcpPort));
  };
  const PlainSocket squatter("0.0.0.0");
  const uint16_t busy = squatter.Port();

  EXPECT_EQ(ErrorOf(station, station->StartReceiving(8)), kUdpStartReceiveError);
  EXPECT_EQ(receiveOn(0, nullptr, nullptr, 0), kUdpPortInvalid);
  EXPECT_EQ(receiveOn(busy, nullptr, nullptr, station.port), kUdpBindFailed);
  EXPECT_EQ(receiveOn(station.port, "a.b.c.d", nullptr, 0), kUdpIpAddressInvalid);
  EXPECT_EQ(receiveOn(station.port, nullptr, nullptr, busy), kUdpBindFailed);
  EXPECT_EQ(receiveOn(station.port, nullptr, "224.0.0", 0), kUdpIpAddressInvalid);
  EXPECT_FALSE(station->ReceiveSocketsInitialized());

  EXPECT_EQ(ErrorOf(station, station->InitializeSourcePorts(0)), kUdpPortInvalid);
  EXPECT_EQ(ErrorOf(station, station->InitializeSourcePorts(station.port, busy)), kUdpBindFailed);
  EXPECT_FALSE(station->SourcePortsInitialized());

  // A bad destination stops the media; it does not flow on to the previous one.
  ASSERT_EQ(station->InitializeSendSockets(kLoopback, station.port), 0);
  EXPECT_TRUE(station->SendSocketsInitialized());
  // SetSendIP returns the error code itself and does not store it: LastError still holds the
  // failed bind of the source ports.
  EXPECT_EQ(station->SetSendIP("a.b.c.d"), kUdpIpAddressInvalid);
  EXPECT_EQ(station->LastError(), kUdpBindFailed);
  EXPECT_EQ(ErrorOf(station, station->InitializeSendSockets("a.b.c.d", station.port)),
            kUdpIpAddressInvalid);
  EXPECT_FALSE(station->SendSocketsInitialized());
  EXPECT_EQ(SendRtp(*station, "nowhere"), -1);

  // No address keeps the stored one, and no port takes the destination's.
  ASSERT_EQ(station->InitializeSendSockets(nullptr, station.port), 0);
  ASSERT_EQ(station->InitializeReceiveSockets(&station, 0), 0);
  ASSERT_EQ(station->StartReceiving(8), 0);
  EXPECT_EQ(SendRtcp(*station, "again"), 5);
  // With no source ports set, RTCP leaves from the receive socket above station.port and loops
  // back to this station.
  EXPECT_EQ(station.Next().fromPort, station.port + 1);
  Info source;
  station->SourcePorts(source.rtp, source.rtcp);
  EXPECT_EQ(source.rtp, station.port);
  EXPECT_EQ(source.rtcp, station.port + 1);
}

TEST(UdpTransport, SendingWithoutASocketBindsTheDestinationPort) {
  Station station;
  ASSERT_EQ(station->InitializeSendSockets(kLoopback, station.port), 0);
  ASSERT_EQ(station->InitializeReceiveSockets(&station, 0, "invalid"), -1);  // Keeps the receiver.
  {
    // Holds the port so that the bind done by the first send fails; the end of the scope frees it
    // for the next try.
    const PlainSocket squatter("0.0.0.0", station.port);
    EXPECT_EQ(ErrorOf(station, SendRtp(*station, "refused")), kUdpBindFailed);
    EXPECT_FALSE(station->ReceiveSocketsInitialized());
  }
  EXPECT_EQ(SendRtp(*station, "rtp"), 3);
  EXPECT_EQ(SendRtcp(*station, "rtcp"), 4);
  const Info local = LocalSide(station);
  EXPECT_STREQ(local.ip, "0.0.0.0");
  EXPECT_EQ(local.rtp, station.port);
  EXPECT_EQ(local.rtcp, station.port + 1);

  // Both datagrams were sent before any receive was posted and have waited in the sockets until
  // now.
  ASSERT_EQ(station->StartReceiving(1), 0);
  EXPECT_EQ((std::set{station.Next().payload, station.Next().payload}),
            (std::set<std::string>{"rtp", "rtcp"}));
}

TEST(UdpTransport, SendsElsewhereFromTheSocketOfThePacketKind) {
  Station sender;
  Station usual;
  Station other;
  usual.Listen(nullptr);
  other.Listen(nullptr);
  const int8_t data[1601] = {};
  ASSERT_EQ(sender->InitializeSendSockets(kLoopback, usual.port), 0);
  // SendRaw does not bind a socket by itself as SendPacket does, so it fails until source ports
  // are set.
  EXPECT_EQ(sender->SendRaw(data, 1, 0), -1);
  ASSERT_EQ(sender->InitializeSourcePorts(sender.port), 0);

  // Nothing of these may arrive ahead of the datagrams below.
  EXPECT_EQ(sender->SendRaw(data, 1601, 0), -1);
  EXPECT_EQ(sender->SendPacket(0, data, -1), -1);
  EXPECT_EQ(ErrorOf(sender, sender->SendRaw(data, 1, 0, 0, "a.b.c.d")), kUdpIpAddressInvalid);

  // The raw bytes are all zero, so each send of them below has its own length, 2 to 7, to be told
  // apart by.
  const auto arrives = [&](int sent, Station& at, bool onRtcpPort, bool fromRtcpSocket) {
    const Datagram datagram = at.Next();
    return sent == static_cast<int>(datagram.payload.size()) && datagram.rtcp == onRtcpPort &&
           datagram.fromPort == sender.port + (fromRtcpSocket ? 1 : 0);
  };
  EXPECT_TRUE(arrives(sender->SendRaw(data, 2, 0), usual, false, false));
  // The third argument picks the RTCP socket; port 0 keeps the usual destination port for that
  // kind.
  EXPECT_TRUE(arrives(sender->SendRaw(data, 3, 1, 0, "127.0.0.2"), usual, true, true));
  EXPECT_TRUE(arrives(sender->SendRaw(data, 4, 1, other.port), other, false, true));
  EXPECT_TRUE(arrives(sender->SendRTPPacketTo(data, 5, other.port + 1), other, true, false));
  EXPECT_TRUE(arrives(sender->SendRTCPPacketTo(data, 6, other.port), other, false, true));
  EXPECT_TRUE(arrives(sender->SendRTPPacketTo(data, 7, AddressOf(kLoopback, other.port)), other,
                      false, false));

  other.Listen("127.0.0.3");
  ASSERT_EQ(sender->SetSendIP("127.0.0.3"), 0);
  ASSERT_EQ(sender->SetSendPorts(other.port), 0);
  EXPECT_TRUE(arrives(SendRtcp(*sender, "moved"), other, true, true));
}

TEST(UdpTransport, StoppingOrRemovingTheReceiverOnlyStopsDelivery) {
  Station station;
  Station marker;  // Shares the worker, so its datagram shows that earlier ones have been handled.
  station.Listen(kLoopback, 1);
  marker.Listen();
  const PlainSocket peer;
  const auto sendUndelivered = [&] {
    peer.Send("dropped", station.port);
    peer.Send("marker", marker.port);
    marker.Next();
    peer.Send("marker", marker.port);
    marker.Next();
    EXPECT_EQ(station.Queued(), 0U);
  };

  ASSERT_EQ(station->StopReceiving(), 0);
  EXPECT_FALSE(station->Receiving());
  sendUndelivered();
  ASSERT_EQ(station->StartReceiving(1), 0);
  peer.Send("heard", station.port);
  // "heard" comes first, so the datagrams sent while stopped were discarded, not held back.
  EXPECT_EQ(station.Next().payload, "heard");

  // A null receiver with port 0 only removes the receiver: the sockets stay open and go on
  // receiving.
  ASSERT_EQ(station->InitializeReceiveSockets(nullptr, 0), 0);
  EXPECT_TRUE(station->ReceiveSocketsInitialized());
  EXPECT_TRUE(station->Receiving());
  sendUndelivered();
}

// With one buffer and a backlog, every error but the first strikes as the receive is posted.
TEST(UdpTransport, OversizeDatagramsAndUnreachablePortsDoNotDeafenASocket) {
  constexpr int kErrors = 25;
  Station station;
  ASSERT_EQ(station->InitializeReceiveSockets(&station, station.port, kLoopback), 0);
  // Nobody listens on that port pair, so a send can come back as a port-unreachable error on the
  // sending socket, which is the receiving one here.
  ASSERT_EQ(station->InitializeSendSockets(kLoopback, FreePortPair()), 0);
  const PlainSocket peer;
  const std::string oversize(1601, 'x');
  const auto provokeErrors = [&] {
    for (int i = 0; i < kErrors; ++i) peer.Send(oversize, station.port);
    for (int i = 0; i < kErrors; ++i) SendRtp(*station, "nobody listens");
  };
  // Runs on the worker while the only buffer is in use, so the errors pile up before the next
  // receive is posted.
  station.onDatagram = [&](const Datagram& datagram) {
    if (datagram.payload == "hold the buffer") provokeErrors();
  };

  provokeErrors();
  ASSERT_EQ(station->StartReceiving(1), 0);
  for (const char* payload : {"first", "hold the buffer", "second"}) {
    peer.Send(payload, station.port);
    ASSERT_EQ(station.Next().payload, payload);
  }
  provokeErrors();
  peer.Send("third", station.port);
  EXPECT_EQ(station.Next().payload, "third");
}

TEST(UdpTransport, MulticastGroupBelongsToOneSetUp) {
  Station station;
  EXPECT_EQ(ErrorOf(station, station->InitializeSendSockets("239.1.2.3", station.port)),
            kUdpSocketInvalid);
  // Not a group, so the join fails and nothing is announced; the sockets are kept all the same.
  ASSERT_EQ(station->InitializeReceiveSockets(&station, station.port, nullptr, "127.0.0.9"), 0);
  EXPECT_STREQ(LocalSide(station).group, "127.0.0.9");
  EXPECT_EQ(station->InitializeSendSockets("239.1.2.3", station.port), 0);

  // Setting up again without a group drops the old one.
  station.Listen();
  EXPECT_STREQ(LocalSide(station).group, "");
}

TEST(UdpTransport, IpVersionIsFixedOnceItHasBeenUsed) {
  Station queried;
  // Even asking for the version fixes it.
  EXPECT_FALSE(queried->IpV6Enabled());
  EXPECT_EQ(ErrorOf(queried, queried->EnableIpV6()), kUdpIpVersionFixed);

  Station bound;
  bound.Listen();
  EXPECT_EQ(ErrorOf(bound, bound->EnableIpV6()), kUdpIpVersionFixed);

  Station fresh;
  // A failed set-up does not fix the version, so IPv6 can still be enabled afterwards.
  EXPECT_EQ(fresh->InitializeSendSockets("::1", fresh.port), -1);
  EXPECT_EQ(fresh->EnableIpV6(), 0);
  EXPECT_TRUE(fresh->IpV6Enabled());
  EXPECT_EQ(fresh->EnableIpV6(), 0);
  EXPECT_EQ(ErrorOf(fresh, fresh->InitializeSendSockets(kLoopback, 9)), kUdpIpAddressInvalid);
  EXPECT_EQ(fresh->InitializeSendSockets("::1", fresh.port), 0);
  EXPECT_EQ(ErrorOf(fresh, fresh->SetQoS(true, 1)), kUdpQosError);
}

TEST(UdpTransport, VersionNeedsRoomForItsTerminator) {
  const TransportPtr transport = MakeTransport();
  char text[19];
  uint32_t remaining = sizeof(text) - 1;
  uint32_t position = 2;
  // The text has 18 characters and needs 19 bytes with its terminator, so 18 are refused. On
  // success position moves by 18, from 2 to 20, and remaining is unchanged.
  EXPECT_EQ(transport->Version(text, remaining, position), -1);
  ASSERT_EQ(transport->Version(text, ++remaining, position), 0);
  EXPECT_STREQ(text, "UdpTransport 1.1.0");
  EXPECT_EQ(remaining, 19U);
  EXPECT_EQ(position, 20U);
}

}  // namespace
}  // namespace kavrel::test
