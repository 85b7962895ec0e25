#include <gmock/gmock.h>
#include <poll.h>
#include <unistd.h>

#include <optional>

#include "platform/owned.h"
#include "support/trace_capture.h"
#include "transport_fixture.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using enum UdpTransport::ErrorCode;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using win32::FailingCalls;
using win32::RecordingTrafficControl;

constexpr ULONG kAny = 0xFFFFFFFF;
constexpr ULONG kUnlimited = 0xFFFFFFFE;
constexpr int kBestEffort = 1;
constexpr int kControlledLoad = 2;
constexpr int kGuaranteed = 3;

FLOWSPEC Figures(ULONG serviceType, ULONG tokenRate = kAny, ULONG peakBandwidth = kAny) {
  return {tokenRate, kAny, peakBandwidth, kAny, kAny, serviceType, kAny, kAny};
}

auto PretendWindows(uint32_t major, uint32_t minor) {
  win32::SetWindowsVersion(major, minor);
  return ScopeExit([] { win32::SetWindowsVersion(6, 1); });
}

// A socket of the host's own, which can see the ToS byte of what it receives.
class TosProbe {
 public:
  explicit TosProbe(uint16_t port) {
    const int on = 1;
    setsockopt(_descriptor, IPPROTO_IP, IP_RECVTOS, &on, socklen_t{sizeof(on)});
    const NativeAddress address(AddressOf(kLoopback, port));
    EXPECT_EQ(bind(_descriptor, address.Get(), socklen_t{NativeAddress::kSize}), 0);
  }
  ~TosProbe() { close(_descriptor); }

  int NextTos() const {
    pollfd ready = {_descriptor, POLLIN};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message = {.msg_control = control, .msg_controllen = sizeof(control)};
    if (poll(&ready, 1, 30000) != 1 || recvmsg(_descriptor, &message, 0) < 0) return -1;
    return *CMSG_DATA(CMSG_FIRSTHDR(&message));
  }

 private:
  const int _descriptor = socket(AF_INET, SOCK_DGRAM, 0);
};

class UdpMarking : public testing::Test {
 protected:
  void SetUp() override {
    station.Listen();
    ASSERT_EQ(station->InitializeSendSockets(kLoopback, peerPort), 0);
  }

  void TearDown() override {
    station.transport.reset();
    EXPECT_EQ(system.OpenObjects(), 0);
  }

  // The DS field and traffic class of the RTP and the RTCP flow.
  void ExpectMarks(ULONG dsField, std::optional<ULONG> trafficClass) const {
    const auto flows = system.Flows();
    EXPECT_EQ(flows.size(), 2U);
    for (const auto& flow : flows) {
      EXPECT_EQ(flow.dsField, dsField);
      EXPECT_EQ(flow.trafficClass, trafficClass);
    }
  }

  const RecordingTrafficControl system{{{L"unplugged", {}},
                                        {L"ethernet", {"10.0.0.1", "2001:db8::1"}},
                                        {L"loopback", {"::1", "127.0.0.5", kLoopback}}}};
  Station station;
  const uint16_t peerPort = FreePortPair();
};

TEST_F(UdpMarking, DscpBySocketOptionReachesTheWire) {
  const TosProbe rtp(peerPort);
  const TosProbe rtcp(peerPort + 1);
  for (const auto& [dscp, tos] : {std::pair{46, 0xB8}, std::pair{0, 0}}) {
    ASSERT_EQ(station->SetToS(dscp, true), 0);
    SendRtp(*station, "rtp");
    SendRtcp(*station, "rtcp");
    EXPECT_EQ(rtp.NextTos(), tos);
    EXPECT_EQ(rtcp.NextTos(), tos);
  }
  EXPECT_EQ(system.OpenObjects(), 0);
}

TEST_F(UdpMarking, WindowsXpGetsPlainSocketsForTheSocketOption) {
  const auto xp = PretendWindows(5, 1);
  const TosProbe probe(peerPort);
  station.Listen(kLoopback, 3);
  for (const bool fromSourcePorts : {false, true}) {
    if (fromSourcePorts) {
      ASSERT_EQ(station->InitializeSourcePorts(FreePortPair()), 0);
    }
    ASSERT_EQ(station->SetToS(46, true), 0);
    SendRtp(*station, "rtp");
    EXPECT_EQ(probe.NextTos(), 0xB8);
    ASSERT_EQ(station->SetToS(0, true), 0);
    EXPECT_EQ(ErrorOf(station, station->SetQoS(true, kBestEffort)), kUdpQosError);
  }
  EXPECT_EQ(win32::PendingReceiveCount(station.port), 3);
  PlainSocket().Send("still heard", station.port);
  EXPECT_EQ(station.Next().payload, "still heard");
}

TEST_F(UdpMarking, DscpBuildsAFlowAndAFilterForEachSocket) {
  ASSERT_EQ(station->SetToS(46), 0);
  ExpectMarks(46, std::nullopt);
  uint16_t port = station.port;
  for (const auto& flow : system.Flows()) {
    EXPECT_EQ(flow.interfaceName, L"loopback");
    EXPECT_EQ(flow.sending, Figures(kBestEffort, 1280000, kUnlimited));
    EXPECT_EQ(flow.receiving, Figures(kControlledLoad, 1280000));
    ASSERT_EQ(flow.filters.size(), 1U);
    const auto& [addressType, pattern, mask] = flow.filters[0];
    const auto fields = [](const IP_PATTERN& p) {
      return std::tuple(ntohl(p.SrcAddr), p.DstAddr, ntohs(p.S_un.S_un_ports.s_srcport),
                        p.S_un.S_un_ports.s_dstport, p.ProtocolId);
    };
    EXPECT_EQ(addressType, 2);
    EXPECT_THAT(fields(pattern), FieldsAre(0x7F000001, 0, port++, 0, 17));
    EXPECT_THAT(fields(mask), FieldsAre(0xFFFFFFFF, 0, 0xFFFF, 0, 0xFF));
  }

  station.Listen();  // New sockets carry no marking.
  EXPECT_EQ(system.OpenObjects(), 0);
  int32_t dscp = -1;
  bool bySocketOption = true;
  station->ToS(dscp, bySocketOption);
  EXPECT_EQ(dscp, 0);
}

TEST_F(UdpMarking, DscpAndPriorityChangeIndependently) {
  ASSERT_EQ(station->SetToS(46), 0);
  ASSERT_EQ(station->SetToS(0), 0);
  EXPECT_EQ(system.OpenObjects(), 0);
  ASSERT_EQ(station->SetPCP(5), 0);
  ExpectMarks(0, 5);
  ASSERT_EQ(station->SetToS(34), 0);
  ExpectMarks(34, 5);
  ASSERT_EQ(station->SetPCP(3), 0);
  ExpectMarks(34, 3);
  {
    const FailingCalls nothingIsRebuilt("TcRegisterClient");
    EXPECT_EQ(station->SetPCP(3), 0);
  }
  ASSERT_EQ(station->SetToS(0), 0);
  ExpectMarks(0, 3);
  EXPECT_EQ(system.Flows()[0].sending, Figures(kBestEffort));
  EXPECT_EQ(system.Flows()[0].receiving, Figures(kBestEffort));
  int32_t pcp = 0;
  station->PCP(pcp);
  EXPECT_EQ(pcp, 3);
}

TEST_F(UdpMarking, AFailedFlowLeavesNothingBehind) {
  for (const auto& [call, nth] : {std::pair{"GetProcAddress", 9},
                                  {"TcRegisterClient", 1},
                                  {"TcEnumerateInterfaces", 1},
                                  {"TcEnumerateInterfaces", 2},
                                  {"TcOpenInterfaceW", 1},
                                  {"TcAddFlow", 1},
                                  {"TcAddFilter", 1}}) {
    const FailingCalls failing(call, nth);
    EXPECT_EQ(ErrorOf(station, station->SetToS(46)), kUdpTosError) << call;
    EXPECT_EQ(system.OpenObjects(), 0) << call;
  }
  ASSERT_EQ(station->SetPCP(5), 0);
  ExpectMarks(0, 5);

  station.Listen(nullptr);  // The any-address belongs to no interface.
  EXPECT_EQ(ErrorOf(station, station->SetToS(46)), kUdpTosError);
  EXPECT_EQ(ErrorOf(station, station->SetPCP(5)), kUdpPcpError);
  EXPECT_EQ(system.OpenObjects(), 0);
}

TEST_F(UdpMarking, QosPassesTheTokenRateOfTheMedium) {
  struct Case {
    bool audio;
    uint32_t kbps;
    ULONG rtpRate;
    ULONG rtcpRate;
  };
  const auto request = [](int port, ULONG serviceType, ULONG tokenRate) {
    return FieldsAre(port, Figures(serviceType, tokenRate), Figures(serviceType), std::nullopt);
  };
  for (const Case& c : {Case{true, 64, 8000, 200}, Case{true, 0, 30000, 200},
                        Case{false, 500, 125000, 5000}, Case{false, 0, 1280000, 5000}}) {
    const size_t earlier = system.QosRequests().size();
    ASSERT_EQ(station->SetQoS(true, kGuaranteed, c.kbps, 0, c.audio), 0);
    ASSERT_EQ(station->SetQoS(false, kGuaranteed), 0);
    ASSERT_EQ(station->SetQoS(false, kGuaranteed), 0);
    auto requests = system.QosRequests();
    requests.erase(requests.begin(), requests.begin() + static_cast<int>(earlier));
    EXPECT_THAT(requests,
                ElementsAre(request(station.port, kGuaranteed, c.rtpRate),
                            request(station.port + 1, kGuaranteed, c.rtcpRate),
                            request(station.port, 0, kAny), request(station.port + 1, 0, kAny)));
  }
}

TEST_F(UdpMarking, QosBeforeVistaNamesThePeerAndSuppressesSignalling) {
  const auto xp = PretendWindows(5, 1);
  ASSERT_EQ(station->SetQoS(true, kGuaranteed, 0, 0, true), 0);
  const FLOWSPEC receiving = Figures(kGuaranteed | 0x40000000);
  EXPECT_THAT(
      system.QosRequests(),
      ElementsAre(FieldsAre(station.port, Figures(kGuaranteed, 30000), receiving, peerPort),
                  FieldsAre(station.port + 1, Figures(kGuaranteed, 200), receiving, peerPort + 1)));
}

TEST_F(UdpMarking, QosWithAnOverrideGoesThroughTrafficControl) {
  ASSERT_EQ(station->SetQoS(true, kGuaranteed, 64, 40, true), 0);
  ExpectMarks(40, std::nullopt);
  EXPECT_EQ(system.Flows()[0].sending, Figures(kGuaranteed, 8000, kUnlimited));
  EXPECT_EQ(system.Flows()[0].receiving, Figures(kGuaranteed));
  EXPECT_EQ(system.Flows()[1].sending, Figures(kGuaranteed, 200, kUnlimited));
  bool enabled = false;
  int32_t serviceType = 0;
  int32_t overrideDscp = 0;
  station->QoS(enabled, serviceType, overrideDscp);
  EXPECT_THAT(std::tuple(enabled, serviceType, overrideDscp), FieldsAre(true, kGuaranteed, 40));

  ASSERT_EQ(station->SetQoS(false, 0), 0);
  EXPECT_EQ(system.OpenObjects(), 0);
  EXPECT_THAT(system.QosRequests(), IsEmpty());
}

TEST_F(UdpMarking, OnlyTheRtpSocketDecidesWhetherQosSucceeds) {
  {
    const FailingCalls rtcpFails("WSAIoctl", 2);
    EXPECT_EQ(station->SetQoS(true, kBestEffort), 0);
    EXPECT_EQ(station->LastError(), kUdpQosError);
  }
  const FailingCalls rtpFails("WSAIoctl");
  EXPECT_EQ(station->SetQoS(false, 0), -1);
  EXPECT_EQ(station->SetToS(46), -1) << "QoS is still on";
}

TEST_F(UdpMarking, RefusesValuesOutOfRangeAndConflictingMethods) {
  for (const int dscp : {-1, 64}) {
    EXPECT_EQ(ErrorOf(station, station->SetToS(dscp, true)), kUdpTosInvalid);
  }
  for (const int pcp : {-1, 8}) EXPECT_EQ(ErrorOf(station, station->SetPCP(pcp)), kUdpPcpError);

  ASSERT_EQ(station->SetToS(63, true), 0);
  EXPECT_EQ(ErrorOf(station, station->SetToS(46, false)), kUdpTosInvalid);
  EXPECT_EQ(ErrorOf(station, station->SetQoS(true, kBestEffort)), kUdpQosError);
  ASSERT_EQ(station->SetToS(0, true), 0);
  ASSERT_EQ(station->SetToS(0, false), 0);
  ASSERT_EQ(station->SetPCP(7), 0);
  EXPECT_EQ(station->SetQoS(true, kBestEffort), -1);
  ASSERT_EQ(station->SetPCP(0), 0);

  ASSERT_EQ(station->SetQoS(true, kBestEffort), 0);
  EXPECT_EQ(station->SetQoS(true, kBestEffort, 0, 40), -1);
  EXPECT_EQ(ErrorOf(station, station->SetToS(46)), kUdpQosError);
  EXPECT_EQ(ErrorOf(station, station->SetPCP(5)), kUdpQosError);
}

TEST_F(UdpMarking, NeedsADestinationAndBothSockets) {
  Station other;
  other.Listen();
  EXPECT_EQ(other->SetQoS(true, kBestEffort), -1);
  EXPECT_EQ(other->LastError(), kUdpNoError);

  Station rtpOnly;
  ASSERT_EQ(rtpOnly->InitializeSendSockets(kLoopback, rtpOnly.port), 0);
  ASSERT_EQ(SendRtp(*rtpOnly, "rtp"), 3);
  EXPECT_EQ(rtpOnly->SetQoS(true, kBestEffort), -1);
  EXPECT_EQ(ErrorOf(rtpOnly, rtpOnly->SetPCP(5)), kUdpSocketInvalid);
  EXPECT_EQ(ErrorOf(rtpOnly, rtpOnly->SetToS(46, true)), kUdpSocketInvalid);
}

TEST(UdpMarkingUnavailable, TrafficLibraryIsTakenFromTheSystemDirectoryOnly) {
  const win32::InstalledLibrary planted("traffic.dll", {},
                                        win32::InstalledLibrary::kProgramDirectory);
  const TraceCapture trace(kTraceWarning);
  Station station;
  station.Listen();
  ASSERT_EQ(station->InitializeSendSockets(kLoopback, station.port), 0);
  EXPECT_EQ(ErrorOf(station, station->SetToS(46)), kUdpTosError);
  EXPECT_NE(trace.WaitFor("LoadLibrary returned NULL, last error: 126"), "");
  EXPECT_EQ(ErrorOf(station, station->SetPCP(5)), kUdpPcpError);
  EXPECT_EQ(ErrorOf(station, station->SetQoS(true, kBestEffort)), kUdpQosError);
  EXPECT_EQ(station->SetToS(46, true), 0);
}

}  // namespace
}  // namespace kavrel::test
