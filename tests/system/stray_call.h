// A G.722 call over loopback UDP on a stepped clock, from Alice to Bob, which other senders reach
// too: a stray engine of the call's codec, made-up datagrams, or packets that the test sends
// itself. Bob always receives on his engine's own sockets. The clock moves only once Bob's socket
// has handled all that was sent to it, so a busy machine changes nothing that is heard.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/signals.h"
#include "system/listening.h"
#include "system/pass_through_cipher.h"
#include "win32_control.h"

namespace kavrel::test {

inline constexpr int kRateHz = 16000;
inline constexpr int kChannel = 0;
inline constexpr int kStepMs = 10;
/// The clock moves in steps this long, so that other senders can send between Alice's packets.
inline constexpr int kPhaseMs = 5;
inline constexpr int kPacketMs = 20;  ///< Of G.722 as every engine here sends it.
inline constexpr double kAlicesToneHz = 1000;
inline constexpr double kStraysToneHz = 700;

/// RTP as it reached Bob's socket: whose it was, and when, on the rig's clock.
struct Arrival {
  uint32_t ssrc = 0;
  uint16_t sequenceNumber = 0;
  int64_t atMs = 0;
};

/// Lets Bob's packets through unchanged, notes each RTP packet, and counts the markers among them.
/// One socket worker handles all datagrams in the order of their arrival, so once a marker has
/// come this far, all that was sent to the port before it has been handled.
class Turnstile : public PassThroughCipher {
 public:
  static constexpr uint32_t kMarkerSsrc = 0x6d61726b;

  int Markers() const { return _markers.load(); }
  /// The packets other than markers since the last call.
  std::vector<Arrival> TakeArrivals();

  void Decrypt(int channel, unsigned char* in, unsigned char* out, int size, int* outSize) override;

 private:
  std::atomic<int> _markers = 0;
  std::mutex _mutex;  // Guards _arrivals, which Bob's socket worker fills.
  std::vector<Arrival> _arrivals;
};

/// A socket of the test's own that sends to one port of the loopback address.
class Sender {
 public:
  explicit Sender(uint16_t port);
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender();

  void Send(std::span<const uint8_t> datagram) const;

 private:
  SOCKET _socket = INVALID_SOCKET;
  sockaddr_in _to = {};
};

/// Who else sends to Bob's RTP port.
struct Strangers {
  int straySender = 0;   ///< Packets a second of valid G.722 of a tone, from a third engine.
  int strayPhaseMs = 0;  ///< How long after one of Alice's packets the stray sender's first goes.
  int madeUp = 0;        ///< Random bytes a second; half of them in an RTP header of G.722.
};

/// How Alice's packets reach Bob.
enum class AlicesPath {
  kHerSocket,            ///< From her engine's own socket.
  kSwappingHerFirstTwo,  ///< Through the test's socket, her first packet after her second.
};

class StrayCall {
 public:
  explicit StrayCall(AlicesPath path = AlicesPath::kHerSocket);
  ~StrayCall();

  /// Alice says `block` of 10 ms while the strangers send; returns what Bob plays meanwhile.
  SampleView Step(SampleView block, const Strangers& strangers);

  /// What Bob hears while Alice says all of `speech`.
  Samples Talk(SampleView speech, const Strangers& strangers);

  /// How long until Bob plays the tone that Alice begins to say now; -1 if he never does.
  int MsUntilToneHeard(const Strangers& strangers);

  /// Alice stops sending, or starts again with a new SSRC. Her microphone is not heard meanwhile.
  void SetAliceSending(bool sending);

  /// Sends `datagram` to Bob's RTP port `afterMs` from now, a multiple of kPhaseMs.
  void SendLater(int afterMs, Bytes datagram);
  /// The stray engine's next packet of its tone, which it has not sent.
  Bytes TakeStrayPacket();

  /// Steps until Alice's packets have reached Bob this many times in all; false if they do not
  /// within a second.
  bool AwaitAlicesPackets(size_t count, const Strangers& strangers);

  /// The RTP of one SSRC that reached Bob, in order.
  std::vector<Arrival> ArrivalsOf(uint32_t ssrc) const;
  /// How long after the last packet of one SSRC the first of another reached Bob.
  int MsBetween(uint32_t before, uint32_t after) const;
  int64_t NowMs() const { return _nowMs; }

  static uint32_t SsrcOf(const TestEngine& engine, bool remote);

  win32::SteppedClock clock;  ///< First, as the engines' timers run on it.
  Party alice;
  Party bob;
  Party stray;

 private:
  void SendStrayPackets(const Strangers& strangers);
  void ForwardAlicesPackets();
  void SendDueDatagrams();
  Bytes MadeUp();
  void AwaitBobsSocket();

  const AlicesPath _path;
  bool _aliceSends = true;
  const int _alicePort;
  const int _bobPort;
  Sender _toBob;
  Turnstile _turnstile;
  int _markersSent = 0;
  int64_t _nowMs = 0;
  std::vector<Arrival> _arrivals;
  uint32_t _alicesSsrc = 0;
  std::optional<int64_t> _alicesLastMs;  ///< When her SSRC of the moment last reached Bob.
  std::vector<std::pair<int64_t, Bytes>> _later;

  struct StraySchedule {
    int perSecond = 0;
    int phaseMs = 0;
    double nextMs = 0;
  } _straySchedule;
  std::deque<Bytes> _strayPackets;
  const Samples _strayTone;

  size_t _alicesPacketsSent = 0;
  Bytes _alicesFirstPacket;
  std::mt19937 _random{27};
};

// Judging what Bob heard.

double Median(std::vector<double> values);

/// How much of each second of `said` is in `heard`, which lags behind by less than half a second.
/// Seconds for which `judged` is false are left out.
std::vector<double> LikenessEachSecond(SampleView said, SampleView heard,
                                       const std::function<bool(int second)>& judged = {});

std::string Show(const std::vector<double>& values);

/// Whether a block of 10 ms carries that tone, loud and clear.
bool CarriesTone(SampleView block, double toneHz);

/// How long after the start of `heard` its first block of that tone ends; -1 if none carries it.
int MsUntilTone(SampleView heard, double toneHz);

/// The milliseconds of `heard` that carry that tone, counted in blocks of 10 ms.
int ToneMs(SampleView heard, double toneHz);

}  // namespace kavrel::test
