#include <array>
#include <vector>

#include "platform/trace.h"
#include "transport_fixture.h"
#include "udp_transport/local_host.h"
#include "udp_transport/packet_intake.h"

namespace kavrel::test {
namespace {

TEST(UdpAddress, OnlyNumericAddressesOfTheVersionAreValid) {
  for (const char* text : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "192.168.001.010"}) {
    EXPECT_TRUE(UdpTransport::IsIpAddressValid(text, false)) << text;
    EXPECT_FALSE(UdpTransport::IsIpAddressValid(text, true)) << text;
  }
  for (const char* text : {"::1", "::", "fe80::1", "2001:DB8:0:0:1:2:3:4", "::ffff:10.0.0.1",
                           "0000:0000:0000:0000:0000:0000:0000:0000"}) {
    EXPECT_TRUE(UdpTransport::IsIpAddressValid(text, true)) << text;
    EXPECT_FALSE(UdpTransport::IsIpAddressValid(text, false)) << text;
  }
  for (const char* text :
       {"",           "256.1.1.1",   "1.2.3",      "1.2.3.4567", "1.2.3.4.5",
        "a.b.c.d",    "1..3.4",      "1.2.3.",     "1.2.3.4x",   "1.2.3.-0",
        "1.2.3.4:80", "1::2::3",     ":::",        "1:2:3",      "12345::1",
        "::12345",    "::g",         "[::1]",      "fe80::1%2",  "1:2:3:4:5:6:7:8:9",
        "::1.2.3",    "::1.2.3.256", "::1.2.3.4:5"}) {
    EXPECT_FALSE(UdpTransport::IsIpAddressValid(text, false)) << text;
    EXPECT_FALSE(UdpTransport::IsIpAddressValid(text, true)) << text;
  }
  EXPECT_FALSE(UdpTransport::IsIpAddressValid(nullptr, false));
}

TEST(UdpAddress, CachedTextFollowsTheAddressAndFitsTheBuffer) {
  struct Case {
    const char* ip;
    uint32_t size;
    std::string_view text;
  };
  const TransportPtr transport = MakeTransport();
  for (const Case& c : std::vector<Case>{{"192.168.001.010", 64, "192.168.1.10"},
                                         {"192.168.1.10", 8, "192.168"},  // A hit.
                                         {"2001:DB8:0:0:0:0:0:7", 5, "2001"},
                                         {"2001:db8::7", 64, "2001:db8::7"},
                                         {"10.0.0.1", 1, ""}}) {
    std::vector<char> text(c.size, 'x');
    uint32_t size = c.size;
    uint16_t port = 0;
    ASSERT_EQ(transport->IPAddressCached(AddressOf(c.ip, 5004), text.data(), size, port), 0);
    EXPECT_EQ(text.data(), c.text);
    EXPECT_EQ(size, c.text.size());
    EXPECT_EQ(port, 5004);
  }

  char text = 'x';
  uint32_t size = 0;
  uint16_t port = 0;
  EXPECT_EQ(transport->IPAddressCached(AddressOf("10.0.0.1", 1), &text, size, port), -1);
  size = 1;
  EXPECT_EQ(transport->IPAddressCached(SocketAddress{}, &text, size, port), -1);
  EXPECT_EQ(text, 'x');
}

TEST(UdpAddress, FilterComparesTheWholeAddressAndItsFamily) {
  struct Case {
    const char* filter;
    const char* sender;
    bool passes;
  };
  for (const Case& c : std::vector<Case>{{"10.0.0.1", "10.0.0.1", true},
                                         {"10.0.0.1", "10.0.0.2", false},
                                         {"0.0.0.0", "10.0.0.2", true},
                                         {"::", "2001:db8::1", true},
                                         {"2001:db8::1", "2001:db8::1", true},
                                         {"2001:db8::1", "2001:db8:5:5::1", false},
                                         {"::1", "2001:db8::1", false},
                                         {"10.0.0.1", "a00:1::", false},
                                         {"a00:1::", "10.0.0.1", false}}) {
    const Tracer trace{kTraceTransport};
    Station receiver;
    PacketIntake intake(trace);
    intake.SetReceiver(&receiver);
    intake.SetIpFilter(AddressOf(c.filter, 0));
    const std::array<int8_t, 1> packet{};
    intake.Deliver(kRtpPacket, packet, AddressOf(c.sender, 5004));
    intake.Deliver(kRtpPacket, packet, SocketAddress{});
    EXPECT_EQ(receiver.Queued(), c.passes ? 1U : 0U) << c.filter << " " << c.sender;
  }
}

TEST(UdpAddress, LoopbackAndLinkLocalAreChosenOnlyAsTheLastResort) {
  const auto choose = [](const std::vector<const char*>& texts) {
    std::vector<NativeAddress> addresses(texts.size());
    std::vector<addrinfo> results(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      addresses[i] = NativeAddress(AddressOf(texts[i], 0));
      results[i].ai_addr = addresses[i].Get();
      results[i].ai_family = results[i].ai_addr->sa_family;
      if (i > 0) results[i - 1].ai_next = &results[i];
    }
    return ChooseIpV6Address(results.data());
  };
  EXPECT_EQ(choose({"::1", "10.0.0.1", "fe80::1", "2001:db8::1", "2001:db8::2"}),
            AddressOf("2001:db8::1", 0).ip);
  EXPECT_EQ(choose({"::1", "fe80::1"}), AddressOf("fe80::1", 0).ip);
  EXPECT_EQ(choose({"10.0.0.1"}), std::nullopt);
}

TEST(UdpAddress, LocalHostAddressCanBeBound) {
  uint32_t ip = 0;
  if (UdpTransport::LocalHostAddress(ip) != 0) GTEST_SKIP() << "this host's name does not resolve";
  const std::string text = std::to_string(ip >> 24) + "." + std::to_string(ip >> 16 & 255) + "." +
                           std::to_string(ip >> 8 & 255) + "." + std::to_string(ip & 255);
  EXPECT_NE(ip, 0U);
  EXPECT_NE(PlainSocket(text.c_str()).Port(), 0) << text;
}

}  // namespace
}  // namespace kavrel::test
