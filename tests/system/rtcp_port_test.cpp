// A call over real UDP while a third engine sends RTP to the call's RTCP port, forged to continue
// the caller's own stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/byte_io.h"
#include "platform/wrapping.h"
#include "support/ports.h"
#include "support/speech.h"
#include "system/listening.h"
#include "system/pass_through_cipher.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr int kSeconds = 6;
constexpr int kPacketMs = 20;
constexpr uint32_t kTimestampsPerPacket = kRateHz / 2 * kPacketMs / 1000;  // RFC 3551, 4.5.2
constexpr size_t kRtpHeaderBytes = 12;
constexpr uint32_t kMarkerSsrc = 0x6d61726b;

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
  CodecInst codec = party.Codec("G722", kRateHz);
  codec.pacsize = kRateHz / 1000 * kPacketMs;
  party.Must(party.codec.SetSendCodec(channel, codec));
  party.Must(party.base.SetLocalReceiver(channel, localPort, kDefaultPort, kLoopback));
  party.Must(party.base.SetSendDestination(channel, peerPort, kLoopback));
  return channel;
}

/// The fields of an RTP header that a forger must match.
struct RtpHeader {
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

/// What anyone on the path learns from Alice's outgoing RTP: the header of her latest packet.
class Eavesdropper : public PassThroughCipher {
 public:
  std::optional<RtpHeader> Latest() const {
    const std::lock_guard lock(_mutex);
    return _latest;
  }

  void Encrypt(int channel, unsigned char* in, unsigned char* out, int size,
               int* outSize) override {
    if (size >= static_cast<int>(kRtpHeaderBytes)) {
      ByteReader reader(std::span(in, kRtpHeaderBytes));
      reader.U8();
      RtpHeader header{.payloadType = static_cast<uint8_t>(reader.U8() & 0x7F)};
      header.sequenceNumber = reader.U16();
      header.timestamp = reader.U32();
      header.ssrc = reader.U32();
      const std::lock_guard lock(_mutex);
      _latest = header;
    }
    PassThroughCipher::Encrypt(channel, in, out, size, outSize);
  }

 private:
  mutable std::mutex _mutex;
  std::optional<RtpHeader> _latest;
};

/// Mallory's engine sends its own G.722 under the header of the packet that Alice will send next:
/// her SSRC and payload type, the next sequence number and the timestamp a packet on.
class Forger : public PassThroughCipher {
 public:
  explicit Forger(const Eavesdropper& alice) : _alice(alice) {}

  int Forged() const { return _forged.load(); }

  void Encrypt(int channel, unsigned char* in, unsigned char* out, int size,
               int* outSize) override {
    PassThroughCipher::Encrypt(channel, in, out, size, outSize);
    // Until Alice has sent, there is nothing to copy, and Mallory's packet goes as it is.
    const std::optional<RtpHeader> heard = _alice.Latest();
    if (!heard || size < static_cast<int>(kRtpHeaderBytes)) return;
    ByteWriter writer(std::span(out, kRtpHeaderBytes));
    writer.U8(0x80);  // Version 2, no padding, extension or contributing sources.
    writer.U8(heard->payloadType);
    writer.U16(WrapTo<uint16_t>(heard->sequenceNumber + 1));
    writer.U32(heard->timestamp + kTimestampsPerPacket);
    writer.U32(heard->ssrc);
    ++_forged;
  }

 private:
  const Eavesdropper& _alice;
  std::atomic<int> _forged = 0;
};

/// Counts the datagrams that reach Bob's channel, before its intake sees them: all at the RTP port,
/// and at the RTCP port those in RTP's form and the test's markers. One socket worker serves the
/// whole process, a datagram at a time: once all have come this far, and then a marker sent after
/// them, they have all been handled.
class Turnstile : public PassThroughCipher {
 public:
  int AtRtpPort() const { return _atRtpPort.load(); }
  int RtpAtRtcpPort() const { return _rtpAtRtcpPort.load(); }
  int Markers() const { return _markers.load(); }

  void Decrypt(int channel, unsigned char* in, unsigned char* out, int size,
               int* outSize) override {
    ++_atRtpPort;
    PassThroughCipher::Decrypt(channel, in, out, size, outSize);
  }
  void DecryptRTCP(int channel, unsigned char* in, unsigned char* out, int size,
                   int* outSize) override {
    if (size >= static_cast<int>(kRtpHeaderBytes)) {
      if (ByteReader(std::span(in + 8, 4)).U32() == kMarkerSsrc) {
        ++_markers;
      } else if ((in[1] & 0x7F) == kG722PayloadType) {
        ++_rtpAtRtcpPort;
      }
    }
    PassThroughCipher::DecryptRTCP(channel, in, out, size, outSize);
  }

 private:
  // RTCP's packet types, 200 to 204, have other low bits.
  static constexpr int kG722PayloadType = 9;

  std::atomic<int> _atRtpPort = 0;
  std::atomic<int> _rtpAtRtcpPort = 0;
  std::atomic<int> _markers = 0;
};

/// An RTP keepalive of a stranger's SSRC, which Bob drops as RTCP or as RTP.
Bytes Marker(int number) {
  Bytes marker(kRtpHeaderBytes);
  ByteWriter writer(marker);
  writer.U16(0x807f);
  writer.U16(WrapTo<uint16_t>(number));
  writer.U32(0);
  writer.U32(kMarkerSsrc);
  return marker;
}

/// Spins until `done`, for at most 30 s; if it does not come, throws with what `taken` tells.
template <typename Taken, typename Done>
void WaitUntil(const Taken& taken, const Done& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      throw std::runtime_error("in 30 s Bob's channel took only " + taken());
    }
    std::this_thread::yield();
  }
}

// Alice speaks to Bob. Mallory overhears Alice's packets and sends a tone to Bob's RTCP port at 50
// packets a second, each under the header of Alice's next packet and 10 ms before it: were it taken
// as RTP, Bob's jitter buffer would hold Mallory's packet and drop Alice's as its duplicate. Time
// stands still until Bob's channel has handled all that was sent to it.
TEST(RtcpPort, RtpSentThereIsNotPlayed) {
  const Samples speech = Speech(kRateHz, kSeconds);
  const Samples tone = Tone(1000, kRateHz, speech.size(), 8000);
  const int alicePort = FreePortPair();
  const int bobPort = FreePortPair();
  // Before the engines, which use them to the end.
  Eavesdropper overheard;
  Forger forger(overheard);
  Turnstile turnstile;
  win32::SteppedClock clock;
  Party alice;
  Party bob;
  Party mallory;
  const int channel = OpenChannel(alice, alicePort, bobPort);
  if (OpenChannel(bob, bobPort, alicePort) != channel) throw std::runtime_error("channels differ");
  OpenChannel(mallory, FreePortPair(), bobPort + 1);
  mallory.Must(mallory.rtp.SetRTCPStatus(channel, false));

  alice.Must(alice.encryption.RegisterExternalEncryption(channel, overheard));
  mallory.Must(mallory.encryption.RegisterExternalEncryption(channel, forger));
  bob.Must(bob.encryption.RegisterExternalEncryption(channel, turnstile));
  bob.Start(channel);
  alice.Start(channel);
  mallory.Start(channel);

  // Each step ends once Bob's channel has taken all that was sent to it, then a marker after it.
  int markersSent = 0;
  const auto taken = [&] {
    return std::to_string(turnstile.AtRtpPort()) + " of Alice's " +
           std::to_string(PacketsSent(alice, channel)) + " packets, " +
           std::to_string(turnstile.RtpAtRtcpPort()) + " of Mallory's " +
           std::to_string(forger.Forged()) + " and " + std::to_string(turnstile.Markers()) +
           " of " + std::to_string(markersSent) + " markers";
  };
  const auto awaitBob = [&] {
    WaitUntil(taken, [&] {
      return turnstile.AtRtpPort() >= PacketsSent(alice, channel) &&
             turnstile.RtpAtRtcpPort() >= forger.Forged();
    });
    const Bytes marker = Marker(++markersSent);
    int transmitted = 0;
    mallory.Must(mallory.network.SendUDPPacket(channel, marker.data(),
                                               static_cast<unsigned>(marker.size()), transmitted));
    WaitUntil(taken, [&] { return turnstile.Markers() == markersSent; });
  };

  Samples heard;
  for (size_t at = 0; at + bob.blockSize <= speech.size(); at += bob.blockSize) {
    alice.Record(SampleView(speech).subspan(at, alice.blockSize));
    // Mallory begins a block later, so that each forgery comes 10 ms before Alice's own.
    if (at > 0) mallory.Record(SampleView(tone).subspan(at, mallory.blockSize));
    awaitBob();
    clock.Advance(10);
    Append(heard, bob.Play());
  }

  EXPECT_GE(forger.Forged(), 50 * kSeconds - 2);
  EXPECT_EQ(PacketsReceived(bob, channel), PacketsSent(alice, channel));
  EXPECT_GT(Likeness(speech, heard, kRateHz), 0.85);
  EXPECT_LT(Likeness(tone, heard, kRateHz), 0.1);
}

}  // namespace
}  // namespace kavrel::test
