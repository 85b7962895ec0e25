// Two engines that hold a call faster than real time: no sound device, no sockets, and a simulated
// network each way. Link orvane_call_support. Whatever fails here throws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "support/signals.h"
#include "support/simulated_network.h"
#include "support/test_engine.h"

namespace kavrel::test {

/// An RTP or RTCP packet as a channel sent it. It holds its bytes, so queueing allocates nothing.
struct WirePacket {
  std::span<const uint8_t> View() const { return std::span(bytes).first(size); }

  // For clear RTP without contributing sources or an extension.
  int PayloadType() const { return bytes[1] & 0x7F; }
  bool Marker() const { return (bytes[1] & 0x80) != 0; }
  uint16_t SequenceNumber() const;
  uint32_t Timestamp() const;
  std::span<const uint8_t> Payload() const { return View().subspan(12); }

  int channel = 0;
  bool rtcp = false;
  size_t size = 0;
  std::array<uint8_t, kMaxCipherPacketBytes> bytes = {};
};

/// Keeps what any thread sends until one thread takes it.
class QueueingTransport : public Transport {
 public:
  QueueingTransport();

  /// The packets since the last call, valid until the next.
  std::span<const WirePacket> Take();

  int SendPacket(int channel, const void* data, int len) override;
  int SendRTCPPacket(int channel, const void* data, int len) override;

 private:
  int Queue(int channel, bool rtcp, const void* data, int len);

  std::mutex _mutex;
  std::vector<WirePacket> _queued;
  std::vector<WirePacket> _taken;
};

/// An initialised engine whose microphone, speaker and network are the caller's. Gain control is
/// off, so only the high-pass filter stands between the microphone and the encoder.
class Party : public TestEngine {
 public:
  /// The rate of both microphone and speaker: 16000, 32000, 44000 or 48000.
  explicit Party(int audioRateHz = 16000);
  ~Party() { base.Terminate(); }

  /// A channel on `transport` that has not been started.
  int AddChannel(const CodecInst& sendCodec);

  /// Sends 10 ms, or silence for an empty view.
  void Record(SampleView block);
  /// Plays 10 ms, valid until the next call.
  SampleView Play();
  /// Hands a packet to the channel with the number of the one that sent it.
  void Receive(const WirePacket& packet);

  const int rateHz;
  const size_t blockSize;
  QueueingTransport transport;

 private:
  const Samples _silence;
  Samples _played;
};

/// One direction of a call.
struct Link {
  /// Moves what `from` has sent into the network, and what has arrived by `nowMs` to `to`.
  void Carry(Party& from, Party& to, int64_t nowMs);

  SimulatedNetwork<WirePacket> rtp;
  /// Apart, so that the timing of reports does not change which RTP packets are lost.
  SimulatedNetwork<WirePacket> rtcp;
  std::function<void(const WirePacket&)> onSent;  ///< Sees every packet, lost or not.
};

/// Channels of the same number talk to each other.
class TwoEngineCall {
 public:
  explicit TwoEngineCall(int audioRateHz = 16000) : alice(audioRateHz), bob(audioRateHz) {}

  /// Adds a channel at each end, starts both and returns their number.
  int Connect(const CodecInst& sendCodec);

  struct Played {
    SampleView byAlice;
    SampleView byBob;
  };
  /// 10 ms in both directions, with the views of Party::Record and Party::Play.
  Played Step(SampleView aliceSays, SampleView bobSays = {});

  /// Alice says all of `speech` while Bob is silent. Returns what he hears meanwhile.
  Samples Talk(SampleView speech);
  /// The same with both silent.
  Samples Listen(int ms);

  Party alice;
  Party bob;
  Link toBob;
  Link toAlice;

  /// Called with each step's milliseconds. Jitter statistics, RTCP intervals and time-outs follow
  /// the system's clock, so a caller that needs them steps that clock here.
  std::function<void(uint32_t)> advanceClock;

 private:
  int64_t _nowMs = 0;
};

}  // namespace kavrel::test
