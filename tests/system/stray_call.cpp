/*
 * Runs a simulated call in steps of 10 ms, with real loopback UDP into Bob's engine. Each step has
 * two phases of 5 ms: what is due is sent to Bob's port, a marker datagram follows it, and the
 * clock advances only when that marker has come through the cipher on Bob's channel. The same
 * cipher notes the other RTP packets, and the rig stamps them with the phase's time, which in turn
 * sets the stray sender's schedule. The functions at the end compare recordings of what was said
 * and heard, second by second or in blocks of 10 ms.
 */
#include "system/stray_call.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/byte_io.h"
#include "support/measures.h"
#include "support/ports.h"

namespace kavrel::test {
namespace {

constexpr int kStepsPerSecond = 1000 / kStepMs;

// The calls after CreateChannel name kChannel, so this has to be the engine's first channel. The
// constructor passes the two ports crossed over for Alice and Bob.
void Open(const TestEngine& engine, int port, int peerPort) {
  engine.Must(engine.base.CreateChannel());
  engine.Must(engine.codec.SetSendCodec(kChannel, engine.Codec("G722", kRateHz)));
  engine.Must(engine.base.SetLocalReceiver(kChannel, port, kDefaultPort, kLoopback));
  engine.Must(engine.base.SetSendDestination(kChannel, peerPort, kLoopback));
}

}  // namespace

std::vector<Arrival> Turnstile::TakeArrivals() {
  const std::lock_guard lock(_mutex);
  return std::exchange(_arrivals, {});
}

void Turnstile::Decrypt(int channel, unsigned char* in, unsigned char* out, int size,
                        int* outSize) {
  // Anything shorter than the fixed RTP header of 12 bytes is passed on without being noted.
  if (size >= 12) {
    ByteReader header(std::span(in, 12));
    header.Skip(2);
    const uint16_t sequenceNumber = header.U16();
    header.Skip(4);
    const uint32_t ssrc = header.U32();
    if (ssrc == kMarkerSsrc) {
      ++_markers;
    } else {
      // A packet is listed here before a later marker can be counted, so whoever has seen that
      // marker's count finds the packet in TakeArrivals. Its atMs stays 0 until AwaitBobsSocket
      // sets it.
      const std::lock_guard lock(_mutex);
      _arrivals.push_back({.ssrc = ssrc, .sequenceNumber = sequenceNumber});
    }
  }
  PassThroughCipher::Decrypt(channel, in, out, size, outSize);
}

Sender::Sender(uint16_t port) {
  WSADATA library;
  if (WSAStartup(0x0202, &library) != 0) throw std::runtime_error("no Winsock");
  _socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
  _to.sin_family = AF_INET;
  _to.sin_port = htons(port);
  _to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

Sender::~Sender() {
  closesocket(_socket);
  WSACleanup();
}

void Sender::Send(std::span<const uint8_t> datagram) const {
  const auto size = static_cast<int>(datagram.size());
  const auto* to = reinterpret_cast<const sockaddr*>(&_to);
  // sendto returns the bytes sent or SOCKET_ERROR, so one comparison catches both a failure and a
  // short send.
  if (sendto(_socket, reinterpret_cast<const char*>(datagram.data()), size, 0, to, sizeof _to) !=
      size) {
    throw std::runtime_error("the test's socket could not send");
  }
}

// The stray tone is a single block of 160 samples that is recorded over and over. At 700 Hz it
// holds 7 whole cycles, so the repeats join without a click.
StrayCall::StrayCall(AlicesPath path)
    : _path(path),
      _alicePort(FreePortPair()),
      _bobPort(FreePortPair()),
      _toBob(static_cast<uint16_t>(_bobPort)),
      _strayTone(Tone(kStraysToneHz, kRateHz, kRateHz / 100, 12000)) {
  if (_path == AlicesPath::kHerSocket) {
    Open(alice, _alicePort, _bobPort);
  } else {
    alice.Must(alice.AddChannel(alice.Codec("G722", kRateHz)));
  }
  Open(bob, _bobPort, _alicePort);
  // The cipher is in place before either side starts, so no packet gets past it uncounted.
  bob.Must(bob.encryption.RegisterExternalEncryption(kChannel, _turnstile));
  bob.Start(kChannel);
  alice.Start(kChannel);
  stray.Start(stray.AddChannel(stray.Codec("G722", kRateHz)));
}

// Members are destroyed in reverse order, _turnstile before bob. Bob's channel has to go here,
// while the cipher that it calls still exists.
StrayCall::~StrayCall() {
  alice.Must(alice.base.DeleteChannel(kChannel));
  bob.Must(bob.base.DeleteChannel(kChannel));
}

SampleView StrayCall::Step(SampleView block, const Strangers& strangers) {
  _alicesSsrc = SsrcOf(alice, false);
  for (int atMs = 0; atMs < kStepMs; atMs += kPhaseMs) {
    SendStrayPackets(strangers);
    SendDueDatagrams();
    if (atMs == 0) {
      // The division rounds down: 100 a second gives one datagram a step, and fewer than 100 gives
      // none.
      for (int i = 0; i < strangers.madeUp / kStepsPerSecond; ++i) _toBob.Send(MadeUp());
      if (_aliceSends) alice.Record(block);
      ForwardAlicesPackets();
      bob.Record({});
    }
    // This must come before the clock moves, or a slow socket worker would handle packets at a
    // later time than they were sent.
    AwaitBobsSocket();
    clock.Advance(kPhaseMs);
    _nowMs += kPhaseMs;
  }
  return bob.Play();
}

Samples StrayCall::Talk(SampleView speech, const Strangers& strangers) {
  Samples heard;
  // A rest shorter than one block is not said.
  for (size_t at = 0; at + alice.blockSize <= speech.size(); at += alice.blockSize) {
    Append(heard, Step(speech.subspan(at, alice.blockSize), strangers));
  }
  return heard;
}

int StrayCall::MsUntilToneHeard(const Strangers& strangers) {
  const Samples tone = Tone(kAlicesToneHz, kRateHz, alice.blockSize, 8000);
  for (int ms = kStepMs; ms <= 1000; ms += kStepMs) {
    if (CarriesTone(Step(tone, strangers), kAlicesToneHz)) return ms;
  }
  return -1;
}

void StrayCall::SetAliceSending(bool sending) {
  alice.Must(sending ? alice.base.StartSend(kChannel) : alice.base.StopSend(kChannel));
  _aliceSends = sending;
}

void StrayCall::SendLater(int afterMs, Bytes datagram) {
  if (afterMs % kPhaseMs != 0) throw std::invalid_argument("the clock cannot stop there");
  _later.emplace_back(_nowMs + afterMs, std::move(datagram));
}

Bytes StrayCall::TakeStrayPacket() {
  // A packet holds 20 ms and a block 10 ms, so it can take several blocks to get one.
  for (int block = 0; _strayPackets.empty(); ++block) {
    if (block == 10) throw std::runtime_error("the stray engine sent no RTP in 100 ms");
    stray.Record(_strayTone);
    for (const WirePacket& packet : stray.transport.Take()) {
      if (!packet.rtcp) _strayPackets.emplace_back(packet.View().begin(), packet.View().end());
    }
  }
  Bytes packet = std::move(_strayPackets.front());
  _strayPackets.pop_front();
  return packet;
}

bool StrayCall::AwaitAlicesPackets(size_t count, const Strangers& strangers) {
  for (int ms = 0; ms <= 1000; ms += kStepMs) {
    // Only her present SSRC counts; packets from before a restart do not.
    if (ArrivalsOf(SsrcOf(alice, false)).size() >= count) return true;
    Step({}, strangers);
  }
  return false;
}

std::vector<Arrival> StrayCall::ArrivalsOf(uint32_t ssrc) const {
  std::vector<Arrival> of;
  std::ranges::copy_if(_arrivals, std::back_inserter(of),
                       [&](const Arrival& arrival) { return arrival.ssrc == ssrc; });
  return of;
}

int StrayCall::MsBetween(uint32_t before, uint32_t after) const {
  const std::vector<Arrival> last = ArrivalsOf(before);
  const std::vector<Arrival> first = ArrivalsOf(after);
  if (last.empty() || first.empty()) throw std::logic_error("an SSRC never reached Bob");
  return static_cast<int>(first.front().atMs - last.back().atMs);
}

uint32_t StrayCall::SsrcOf(const TestEngine& engine, bool remote) {
  unsigned ssrc = 0;
  engine.Must(remote ? engine.rtp.GetRemoteSSRC(kChannel, ssrc)
                     : engine.rtp.GetLocalSSRC(kChannel, ssrc));
  return ssrc;
}

// The stray engine says a tone, and is fed as fast as its packets are wanted. A sender that starts,
// or changes its pace, counts its phase from Alice's last packet.
void StrayCall::SendStrayPackets(const Strangers& strangers) {
  if (!_alicesLastMs) return;  // It never starts before her.
  // Only a changed rate or phase sets the schedule anew. A new SSRC of Alice's leaves it alone, so
  // the stray sender keeps its old rhythm beside her new one.
  if (strangers.straySender != _straySchedule.perSecond ||
      strangers.strayPhaseMs != _straySchedule.phaseMs) {
    _straySchedule = {.perSecond = strangers.straySender,
                      .phaseMs = strangers.strayPhaseMs,
                      .nextMs = static_cast<double>(*_alicesLastMs + strangers.strayPhaseMs)};
  }
  if (_straySchedule.perSecond == 0) return;
  const double periodMs = 1000.0 / _straySchedule.perSecond;
  while (_straySchedule.nextMs < static_cast<double>(_nowMs)) _straySchedule.nextMs += periodMs;
  // Sends what falls within this phase. At 500 a second the period is 2 ms: from 100 ms on,
  // packets at 100, 102 and 104 go in one phase, 106 and 108 in the next.
  for (; _straySchedule.nextMs < static_cast<double>(_nowMs + kPhaseMs);
       _straySchedule.nextMs += periodMs) {
    _toBob.Send(TakeStrayPacket());
  }
}

// Bob needs none of Alice's reports here.
void StrayCall::ForwardAlicesPackets() {
  if (_path == AlicesPath::kHerSocket) return;
  for (const WirePacket& packet : alice.transport.Take()) {
    if (packet.rtcp) continue;
    // The first packet is held back, the second goes out, and the first follows it. The count runs
    // for the whole call, so this happens once.
    if (++_alicesPacketsSent == 1) {
      _alicesFirstPacket.assign(packet.View().begin(), packet.View().end());
      continue;
    }
    _toBob.Send(packet.View());
    if (_alicesPacketsSent == 2) _toBob.Send(_alicesFirstPacket);
  }
}

void StrayCall::SendDueDatagrams() {
  const auto due = [&](const auto& later) { return later.first <= _nowMs; };
  // Datagrams due in the same phase go in the order in which SendLater was called, whatever their
  // times.
  for (const auto& [atMs, datagram] : _later) {
    if (atMs <= _nowMs) _toBob.Send(datagram);
  }
  std::erase_if(_later, due);
}

Bytes StrayCall::MadeUp() {
  Bytes datagram(std::uniform_int_distribution<size_t>(1, 400)(_random));
  for (uint8_t& byte : datagram) byte = static_cast<uint8_t>(_random());
  // A header needs at least one byte of payload behind it, so shorter datagrams stay wholly
  // random.
  if (datagram.size() > 12 && _random() % 2 == 0) {
    datagram[0] = 0x80;
    datagram[1] = 9;  // G.722
  }
  return datagram;
}

// A keepalive of its own SSRC, which Bob drops. When it has reached his cipher, all before it has
// been handled.
void StrayCall::AwaitBobsSocket() {
  Bytes marker(12);
  ByteWriter writer(marker);
  writer.U16(0x807f);
  // The sequence number wraps at 65536, but the wait compares the full counts.
  writer.U16(static_cast<uint16_t>(++_markersSent));
  writer.U32(0);
  writer.U32(Turnstile::kMarkerSsrc);
  _toBob.Send(marker);
  // The limit runs on steady_clock, as the rig's clock stands still until this returns.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (_turnstile.Markers() != _markersSent) {
    if (std::chrono::steady_clock::now() > giveUp) {
      throw std::runtime_error("Bob's RTP socket did not deliver within 30 s");
    }
    std::this_thread::yield();
  }
  for (Arrival& arrival : _turnstile.TakeArrivals()) {
    arrival.atMs = _nowMs;
    if (arrival.ssrc == _alicesSsrc) _alicesLastMs = _nowMs;
    _arrivals.push_back(arrival);
  }
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  // For an even number of values this is the upper of the middle two: of 0.7, 0.8, 0.9 and 1.0 it
  // gives 0.9.
  return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<double> LikenessEachSecond(SampleView said, SampleView heard,
                                       const std::function<bool(int second)>& judged) {
  constexpr size_t kSecond = kRateHz;
  std::vector<double> seconds;
  for (size_t at = 0; at + kSecond <= said.size() && at < heard.size(); at += kSecond) {
    if (judged && !judged(static_cast<int>(at / kSecond))) continue;
    // The window is up to 24000 samples for 16000 said, which leaves room for the lag. Near the
    // end of the recording it shrinks to what is left.
    const SampleView window = heard.subspan(at, std::min(kSecond * 3 / 2, heard.size() - at));
    seconds.push_back(Likeness(said.subspan(at, kSecond), window, kRateHz));
  }
  return seconds;
}

std::string Show(const std::vector<double>& values) {
  std::string text;
  // Cuts rather than rounds: 0.996 shows as 0.99.
  for (const double value : values) text += std::to_string(value).substr(0, 4) + " ";
  return text;
}

bool CarriesTone(SampleView block, double toneHz) {
  constexpr double kLeast = 1000;  // Both tones are sent far louder.
  // The ratio rejects a tone buried in speech, and the amplitude rejects a clear but faint one.
  return ToneSnrDb(block, toneHz, kRateHz) > 10 && ToneAmplitude(block, toneHz, kRateHz) > kLeast;
}

int MsUntilTone(SampleView heard, double toneHz) {
  constexpr size_t kBlock = kRateHz / 100;
  for (size_t at = 0; at + kBlock <= heard.size(); at += kBlock) {
    if (CarriesTone(heard.subspan(at, kBlock), toneHz))
      return static_cast<int>(at / kBlock + 1) * kStepMs;
  }
  return -1;
}

// The blocks need not adjoin, so separate bursts add up.
int ToneMs(SampleView heard, double toneHz) {
  constexpr size_t kBlock = kRateHz / 100;
  int ms = 0;
  for (size_t at = 0; at + kBlock <= heard.size(); at += kBlock) {
    if (CarriesTone(heard.subspan(at, kBlock), toneHz)) ms += kStepMs;
  }
  return ms;
}

}  // namespace kavrel::test
