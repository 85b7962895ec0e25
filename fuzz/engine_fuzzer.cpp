// Any RTP and RTCP from a peer, through the engine's public interfaces and into playout, while the
// channel sends and its statistics are read.
#include <algorithm>
#include <array>

#include "fuzz_clock.h"
#include "platform/byte_io.h"
#include "support/two_engine_call.h"

namespace kavrel::test {
namespace {

constexpr std::array<uint8_t, 14> kPayloadTypes = {103, 104, 105, 107, 108, 0,   8,
                                                   102, 9,   13,  98,  99,  106, 127};

class Session {
 public:
  explicit Session(Party& party)
      : _party(party), _channel(party.AddChannel(party.Codec("PCMU", 8000))) {
    _party.Start(_channel);
  }
  ~Session() {
    static_cast<void>(_party.base.DeleteChannel(_channel));  // tearing down is best effort
  }

  void Step(ByteReader& input, win32::SteppedClock& clock) {
    const uint8_t command = input.U8();
    const unsigned argument = command / 8;
    switch (command % 8) {
      case 0: return ReceiveRtp(Chunk(input));
      case 1: return ReceiveRtcp(Chunk(input));
      case 2: return ReadStatistics();
      case 3:  // A refusal is a valid outcome.
        static_cast<void>(
            _party.base.SetTesvaPlayoutMode(_channel, static_cast<int>(argument % 3)));
        return;
      case 4:
      case 5: return Run(argument % 8 + 1, clock);
      default: return ReceiveRtp(NextInStream(argument, input));
    }
  }

 private:
  // Exact in size, so that the sanitizer sees a read past its end.
  static Bytes Chunk(ByteReader& input) {
    const size_t wanted = input.U8();
    const auto bytes = input.Take(std::min(wanted, input.Remaining()));
    return {bytes.begin(), bytes.end()};
  }

  /// A plausible header, which gets a payload to the decoders far more often than chance would.
  Bytes NextInStream(unsigned argument, ByteReader& input) {
    const uint8_t type = kPayloadTypes[input.U8() % kPayloadTypes.size()];
    Bytes packet = Chunk(input);
    packet.insert(packet.begin(), 12, 0);
    ByteWriter header(packet);
    header.U8(0x80);
    header.U8(type);
    header.U16(_sequenceNumber += argument % 4);
    header.U32(_timestamp += 80 * (argument / 4));
    header.U32(1);
    return packet;
  }

  void ReceiveRtp(const Bytes& packet) {
    static_cast<void>(_party.network.ReceivedRTPPacket(
        _channel, packet.data(), packet.size()));  // a refusal is a valid outcome
  }

  void ReceiveRtcp(const Bytes& packet) {
    static_cast<void>(_party.network.ReceivedRTCPPacket(
        _channel, packet.data(), packet.size()));  // a refusal is a valid outcome
  }

  void Run(unsigned blocks, win32::SteppedClock& clock) {
    for (unsigned i = 0; i < blocks; ++i) {
      clock.Advance(10);
      _party.Play();
    }
    _party.Record({});
    _party.transport.Take();
  }

  void ReadStatistics() {
    NetworkStatistics network;
    JitterStatistics jitter;
    RTCPStatistics reports;
    CodecInst codec;
    char name[kCnameTextSize];
    int delayMs = 0;
    // Whether there is anything to read yet is up to the input.
    static_cast<void>(_party.jitter.GetNetworkStatistics(_channel, network));
    static_cast<void>(_party.jitter.GetJitterStatistics(_channel, jitter));
    static_cast<void>(_party.rtp.GetRTCPStatistics(_channel, reports));
    static_cast<void>(_party.rtp.GetRemoteRTCP_CNAME(_channel, name));
    static_cast<void>(_party.codec.GetRecCodec(_channel, codec));
    static_cast<void>(_party.sync.GetDelayEstimate(_channel, delayMs));
  }

  Party& _party;
  const int _channel;
  uint32_t _sequenceNumber = 0xFFF0;
  uint32_t _timestamp = 0xFFFFF000;
};

}  // namespace
}  // namespace kavrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An engine of its own, on a clock restarted for it, so that what an input does it repeats alone.
  // That costs about two thirds of the runs.
  kavrel::test::FuzzClock clock;
  kavrel::test::Party party;

  kavrel::test::Session session(party);
  kavrel::ByteReader input({data, size});
  while (input.Remaining() > 0) session.Step(input, clock);
  return 0;
}
