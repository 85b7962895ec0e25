// A call over real UDP while a third engine sends its RTP to the call's RTCP port.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "support/ports.h"
#include "support/speech.h"
#include "support/trace_capture.h"
#include "system/listening.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr int kSeconds = 6;

int PacketsSent(const TestEngine& engine, int channel) {
  RTCPStatistics stats;
  engine.Must(engine.rtp.GetRTCPStatistics(channel, stats));
  return static_cast<int>(stats.packetsSent);
}

int PacketsReceived(const TestEngine& engine, int channel) {
  RTCPStatistics stats;
  engine.Must(engine.rtp.GetRTCPStatistics(channel, stats));
  return static_cast<int>(stats.packetsReceived);
}

int OpenChannel(const Party& party, int localPort, int peerPort) {
  const int channel = party.Must(party.base.CreateChannel());
  party.Must(party.codec.SetSendCodec(channel, party.Codec("G722", kRateHz)));
  party.Must(party.base.SetLocalReceiver(channel, localPort, kDefaultPort, kLoopback));
  party.Must(party.base.SetSendDestination(channel, peerPort, kLoopback));
  return channel;
}

// Alice speaks to Bob, and Mallory's G.722 goes to Bob's RTCP port at 50 packets a second. Time
// stands still until each step's packets have all been taken, so that every one of Mallory's has
// had its chance before Bob plays the next 10 ms.
TEST(RtcpPort, RtpSentThereIsNotPlayed) {
  const Samples speech = Speech(kRateHz, kSeconds);
  const Samples tone = Tone(1000, kRateHz, speech.size(), 0.5);
  const int alicePort = FreePortPair();
  const int bobPort = FreePortPair();
  win32::SteppedClock clock;
  Party alice;
  Party bob;
  Party mallory;
  const int channel = OpenChannel(alice, alicePort, bobPort);
  if (OpenChannel(bob, bobPort, alicePort) != channel) throw std::runtime_error("channels differ");
  OpenChannel(mallory, FreePortPair(), bobPort + 1);
  mallory.Must(mallory.rtp.SetRTCPStatus(channel, false));
  const TraceCapture trace(kTraceDebug);
  const auto dropped = [&] {
    const std::vector<std::string> lines = trace.Lines();
    return std::ranges::count_if(lines, [](const std::string& line) {
      return line.find("IncomingRTCPPacket dropped") != std::string::npos;
    });
  };
  bob.Start(channel);
  alice.Start(channel);
  mallory.Start(channel);

  Samples heard;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t at = 0; at + bob.blockSize <= speech.size(); at += bob.blockSize) {
    alice.Record(SampleView(speech).subspan(at, alice.blockSize));
    mallory.Record(SampleView(tone).subspan(at, mallory.blockSize));
    clock.Advance(10);
    while (PacketsReceived(bob, channel) < PacketsSent(alice, channel) ||
           dropped() < PacketsSent(mallory, channel)) {
      if (std::chrono::steady_clock::now() > giveUp) {
        FAIL() << "waited for Bob to take " << PacketsSent(alice, channel) << " packets of Alice ("
               << PacketsReceived(bob, channel) << " taken) and to drop "
               << PacketsSent(mallory, channel) << " of Mallory (" << dropped() << " dropped)";
      }
      std::this_thread::yield();
    }
    Append(heard, bob.Play());
  }

  EXPECT_GE(PacketsSent(mallory, channel), 50 * kSeconds - 2);
  EXPECT_EQ(PacketsReceived(bob, channel), PacketsSent(alice, channel));
  EXPECT_GT(Likeness(speech, heard, kRateHz), 0.85);
  EXPECT_LT(Likeness(tone, heard, kRateHz), 0.1);
}

}  // namespace
}  // namespace kavrel::test
