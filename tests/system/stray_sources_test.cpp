// A call over loopback UDP while other senders reach its RTP port, on a stepped clock: a stray
// sender of the call's codec, and made-up datagrams. Only the call's own peer may be heard.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/byte_io.h"
#include "support/measures.h"
#include "support/ports.h"
#include "support/speech.h"
#include "system/listening.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr int kChannel = 0;
constexpr int kStepMs = 10;
constexpr int kStepsPerSecond = 1000 / kStepMs;
constexpr uint32_t kMarkerSsrc = 0x6d61726b;
constexpr double kToneHz = 1000;

/// Lets Bob's packets through unchanged and counts the markers among them. One socket worker
/// handles all datagrams in the order of their arrival, so once a marker has come this far, all
/// that was sent to the port before it has been handled.
class Turnstile : public Encryption {
 public:
  int Markers() const { return _markers.load(); }

  void Encrypt(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }
  void Decrypt(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    if (size >= 12 && ByteReader(std::span(in + 8, 4)).U32() == kMarkerSsrc) ++_markers;
    Copy(in, out, size, outSize);
  }
  void EncryptRTCP(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }
  void DecryptRTCP(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }

 private:
  static void Copy(const unsigned char* in, unsigned char* out, int size, int* outSize) {
    std::memcpy(out, in, size);
    *outSize = size;
  }

  std::atomic<int> _markers = 0;
};

/// A socket of the test's own that sends to one port of the loopback address.
class Sender {
 public:
  explicit Sender(uint16_t port) {
    WSADATA library;
    if (WSAStartup(0x0202, &library) != 0) throw std::runtime_error("no Winsock");
    _socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    _to.sin_family = AF_INET;
    _to.sin_port = htons(port);
    _to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() {
    closesocket(_socket);
    WSACleanup();
  }

  void Send(std::span<const uint8_t> datagram) const {
    const auto size = static_cast<int>(datagram.size());
    const auto* to = reinterpret_cast<const sockaddr*>(&_to);
    if (sendto(_socket, reinterpret_cast<const char*>(datagram.data()), size, 0, to, sizeof _to) !=
        size) {
      throw std::runtime_error("the test's socket could not send");
    }
  }

 private:
  SOCKET _socket = INVALID_SOCKET;
  sockaddr_in _to = {};
};

/// Who else sends to Bob's RTP port, in packets a second.
struct Strangers {
  int straySender = 0;  ///< Valid G.722 of a tone, from a third engine, in sequence.
  int madeUp = 0;       ///< Random bytes; half of them in an RTP header of G.722 with any SSRC.
};

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

/// How much of each second of `said` is in `heard`, which lags behind by less than half a second.
std::vector<double> LikenessEachSecond(SampleView said, SampleView heard) {
  constexpr size_t kSecond = kRateHz;
  std::vector<double> seconds;
  for (size_t at = 0; at + kSecond <= said.size() && at < heard.size(); at += kSecond) {
    const SampleView window = heard.subspan(at, std::min(kSecond * 3 / 2, heard.size() - at));
    seconds.push_back(Likeness(said.subspan(at, kSecond), window, kRateHz));
  }
  return seconds;
}

std::string Show(const std::vector<double>& values) {
  std::string text;
  for (const double value : values) text += std::to_string(value).substr(0, 4) + " ";
  return text;
}

/// Alice talks to Bob over the engines' own sockets. The clock moves only once Bob's socket has
/// handled all that was sent to it, so a busy machine changes nothing that is heard.
class StrayCall {
 public:
  StrayCall() {
    Open(alice, _alicePort, _bobPort);
    Open(bob, _bobPort, _alicePort);
    bob.Must(bob.encryption.RegisterExternalEncryption(kChannel, _turnstile));
    bob.Start(kChannel);
    alice.Start(kChannel);
    stray.Start(stray.AddChannel(stray.Codec("G722", kRateHz)));
  }

  ~StrayCall() {
    alice.Must(alice.base.DeleteChannel(kChannel));
    bob.Must(bob.base.DeleteChannel(kChannel));
  }

  /// Alice says `block` of 10 ms while the strangers send; returns what Bob plays meanwhile.
  SampleView Step(SampleView block, const Strangers& strangers) {
    SendStrayPackets(strangers.straySender);
    for (int i = 0; i < strangers.madeUp / kStepsPerSecond; ++i) _toBob.Send(MadeUp());
    alice.Record(block);
    bob.Record({});
    AwaitBobsSocket();
    clock.Advance(kStepMs);
    return bob.Play();
  }

  /// What Bob hears while Alice says all of `speech`.
  Samples Talk(SampleView speech, const Strangers& strangers) {
    Samples heard;
    for (size_t at = 0; at + alice.blockSize <= speech.size(); at += alice.blockSize) {
      Append(heard, Step(speech.subspan(at, alice.blockSize), strangers));
    }
    return heard;
  }

  /// How long until Bob plays the tone that Alice begins to say now; -1 if he never does.
  int MsUntilToneHeard(const Strangers& strangers) {
    const Samples tone = Tone(kToneHz, kRateHz, alice.blockSize, 8000);
    for (int ms = kStepMs; ms <= 1000; ms += kStepMs) {
      if (ToneSnrDb(Step(tone, strangers), kToneHz, kRateHz) > 10) return ms;
    }
    return -1;
  }

  static uint32_t SsrcOf(const TestEngine& engine, bool remote) {
    unsigned ssrc = 0;
    engine.Must(remote ? engine.rtp.GetRemoteSSRC(kChannel, ssrc)
                       : engine.rtp.GetLocalSSRC(kChannel, ssrc));
    return ssrc;
  }

  win32::SteppedClock clock;  ///< First, as the engines' timers run on it.
  Party alice;
  Party bob;
  Party stray;

 private:
  static void Open(const TestEngine& engine, int port, int peerPort) {
    engine.Must(engine.base.CreateChannel());
    engine.Must(engine.codec.SetSendCodec(kChannel, engine.Codec("G722", kRateHz)));
    engine.Must(engine.base.SetLocalReceiver(kChannel, port, kDefaultPort, kLoopback));
    engine.Must(engine.base.SetSendDestination(kChannel, peerPort, kLoopback));
  }

  // The stray engine says a tone, and is fed as fast as its packets are wanted.
  void SendStrayPackets(int perSecond) {
    constexpr int kBlocksPerPacket = 2;  // 20 ms
    for (_strayCredit += perSecond * kBlocksPerPacket; _strayCredit >= kStepsPerSecond;
         _strayCredit -= kStepsPerSecond) {
      stray.Record(_strayTone);
    }
    for (const WirePacket& packet : stray.transport.Take()) {
      if (!packet.rtcp) _toBob.Send(packet.View());
    }
  }

  Bytes MadeUp() {
    Bytes datagram(std::uniform_int_distribution<size_t>(1, 400)(_random));
    for (uint8_t& byte : datagram) byte = static_cast<uint8_t>(_random());
    if (datagram.size() > 12 && _random() % 2 == 0) {
      datagram[0] = 0x80;
      datagram[1] = 9;  // G.722
    }
    return datagram;
  }

  // A keepalive of its own SSRC, which Bob drops. When it has reached his cipher, all before it
  // has been handled.
  void AwaitBobsSocket() {
    Bytes marker(12);
    ByteWriter writer(marker);
    writer.U16(0x807f);
    writer.U16(static_cast<uint16_t>(++_markersSent));
    writer.U32(0);
    writer.U32(kMarkerSsrc);
    _toBob.Send(marker);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (_turnstile.Markers() != _markersSent) {
      if (std::chrono::steady_clock::now() > giveUp) {
        throw std::runtime_error("Bob's RTP socket did not deliver within 30 s");
      }
      std::this_thread::yield();
    }
  }

  const int _alicePort = FreePortPair();
  const int _bobPort = FreePortPair();
  Sender _toBob{static_cast<uint16_t>(_bobPort)};
  Turnstile _turnstile;
  int _markersSent = 0;
  int _strayCredit = 0;
  const Samples _strayTone = Tone(700, kRateHz, kRateHz / 100, 12000);
  std::mt19937 _random{27};
};

TEST(StraySources, TheCallKeepsPlayingBesideOtherSenders) {
  const struct {
    const char* scene;
    Strangers strangers;
  } cases[] = {
      {"alone", {}},
      {"a stray sender at 50 a second", {.straySender = 50}},
      {"a stray sender at 500 a second", {.straySender = 500}},
      {"made-up datagrams at 100 a second", {.madeUp = 100}},
  };
  StrayCall call;
  const Samples speech = Speech(kRateHz, 8);
  call.Talk(Speech(kRateHz, 1, Talker::kReader), {});  // The call settles first.
  for (const auto& test : cases) {
    const std::vector<double> seconds =
        LikenessEachSecond(speech, call.Talk(speech, test.strangers));
    EXPECT_GE(Median(seconds), 0.9) << test.scene << ": " << Show(seconds);
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), StrayCall::SsrcOf(call.alice, false))
        << test.scene;
    std::printf("%-36s median %.3f; each second %s\n", test.scene, Median(seconds),
                Show(seconds).c_str());
  }
}

// Alice starts sending anew, with a new SSRC, and says a tone from then on.
TEST(StraySources, APeerThatChangesItsSsrcIsHeardWithin250Ms) {
  for (const Strangers strangers : {Strangers{}, Strangers{.madeUp = 100}}) {
    SCOPED_TRACE(strangers.madeUp);
    StrayCall call;
    const int startMs = call.MsUntilToneHeard(strangers);
    call.Talk(Speech(kRateHz, 2), strangers);
    const uint32_t before = StrayCall::SsrcOf(call.alice, false);
    call.alice.Must(call.alice.base.StopSend(kChannel));
    call.alice.Must(call.alice.base.StartSend(kChannel));
    ASSERT_NE(StrayCall::SsrcOf(call.alice, false), before);

    const int followMs = call.MsUntilToneHeard(strangers);
    EXPECT_GT(startMs, 0) << "the tone was never heard at the start of the call";
    EXPECT_GT(followMs, 0) << "the new SSRC was never heard";
    EXPECT_LE(followMs, 250);
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), StrayCall::SsrcOf(call.alice, false));
    std::printf(
        "made-up datagrams at %d a second: heard %d ms after the call began, %d ms after "
        "the new SSRC\n",
        strangers.madeUp, startMs, followMs);
  }
}

}  // namespace
}  // namespace kavrel::test
