// Any sequence of packets, real or invented, with decoding and changes of protection in between.
// Afterwards a clean stream must decode exactly.
#include <cstdlib>

#include "fuzz_clock.h"
#include "platform/byte_io.h"
#include "video_coding/video_rig.h"

namespace kavrel::test {
namespace {

class Script {
 public:
  Script(const Clip& clip, ByteReader& input)
      : _clip(clip), _input(input), _packetiser{input.U16(), 60}, _timestamp(input.U32()) {
    const VideoCodec raw = Settings(kVideoCodecI420, 8, 8);
    if (_module.RegisterReceiveCodec(&clip.codec, 1) != kVideoOk ||
        _module.RegisterReceiveCodec(&raw, 1) != kVideoOk ||
        _module.RegisterFrameStorageCallback(&_rig) != kVideoOk) {
      std::abort();
    }
  }

  // What the module refuses or fails to decode is part of the input.
  void Step() {
    const uint8_t command = _input.U8();
    const uint8_t argument = _input.U8();
    switch (command % 16) {
      case 0:
      case 1:
      case 2: return SendFrame(argument);
      case 3: return SendFrame(0);
      case 4: return SendAgain(argument);
      case 5: return Invent(argument);
      case 6: return SendResizedKeyFrame(argument);
      case 7: _packetiser.sequenceNumber += static_cast<int8_t>(argument) * (command / 16); return;
      case 8:
        _timestamp += static_cast<uint32_t>(static_cast<int8_t>(argument)) << command / 10;
        return;
      case 9:
        static_cast<void>(
            _module.SetVideoProtection(VideoProtection{argument % 10}, command < 192));
        return;
      case 10: static_cast<void>(_module.SetReceiveChannelParameters(argument)); return;
      case 11:
        if (argument == 0) static_cast<void>(_module.ResetDecoder());
        return;
      default:
        _clock.Advance(argument * (command / 64));
        static_cast<void>(_module.Decode(0));
        static_cast<void>(_module.DecodeDualFrame(0));
        static_cast<void>(_module.Process());  // Fuzzed frames may make it fail.
    }
  }

  void ExpectCleanStreamToDecode() {
    // Only with a decoder is there a reset. The pictures below show whether both worked.
    static_cast<void>(_module.DecodeFromStorage(_clip.frames[0].Stored()));
    static_cast<void>(_module.ResetDecoder());
    _nextFrame = 0;
    for (size_t i = 0; i < 3; ++i) {
      _rig.pictures.clear();
      SendFrame(0);
      static_cast<void>(_module.Decode(0));  // The picture tells.
      if (_rig.pictures[_timestamp].bytes != _clip.pictures[i]) std::abort();
    }
  }

 private:
  void SendFrame(uint32_t losses) {
    Send(_clip.frames[_nextFrame++ % _clip.frames.size()], losses);
  }

  // A key frame may claim any picture size, which libvpx would then allocate. The decoder must
  // refuse those larger than the registered one (RFC 6386, 9.1, for where the size is).
  void SendResizedKeyFrame(uint32_t losses) {
    constexpr size_t kSizeOffset = 6;
    SentFrame frame = _clip.frames[0];
    ByteWriter size{std::span(frame.bytes).subspan(kSizeOffset)};
    size.U16Le(_input.U16());
    size.U16Le(_input.U16());
    Send(frame, losses);
  }

  // The bits of `losses` stand for the first packets.
  void Send(SentFrame frame, uint32_t losses) {
    frame.timestamp = _timestamp += kFrameTicks;
    for (const Packet& packet : _packetiser.Cut(frame)) {
      if (losses % 2 == 0) _rig.Receive(packet);
      losses /= 2;
      _history.push_back(packet);
    }
  }

  void SendAgain(uint8_t age) {
    if (_history.empty()) return;
    Packet packet = _history[_history.size() - 1 - age % _history.size()];
    const size_t damaged = _input.U8();
    if (damaged < packet.payload.size()) packet.payload[damaged] = _input.U8();
    _rig.Receive(packet);
  }

  void Invent(uint8_t flags) {
    Packet packet;
    packet.info.header = {
        .markerBit = static_cast<uint8_t>(flags & 1),
        .payloadType = std::array<uint8_t, 4>{120, 124, 0, 99}[flags >> 1 & 3],
        .sequenceNumber = static_cast<uint16_t>(_packetiser.sequenceNumber + Signed()),
        .timestamp = _timestamp + kFrameTicks * static_cast<uint32_t>(Signed())};
    packet.info.frameType = FrameType{_input.U8() % 7};
    packet.info.type.Video = {.isFirstPacket = (flags & 8) != 0,
                              .codec = flags & 16 ? kRTPVideoI420 : kRTPVideoVP8};
    packet.payload.resize((flags >> 5) * (flags >> 5));
    for (uint8_t& byte : packet.payload) byte = _input.U8();
    _rig.Receive(packet);
  }

  int Signed() { return static_cast<int8_t>(_input.U8()); }

  const Clip& _clip;
  ByteReader& _input;
  FuzzClock _clock;
  VideoRig _rig;
  VideoCodingModule& _module = *_rig.module;
  Packetiser _packetiser;
  uint32_t _timestamp;
  size_t _nextFrame = 0;
  std::vector<Packet> _history;
};

}  // namespace
}  // namespace kavrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavrel::test;
  static const Clip clip(Settings(kavrel::kVideoCodecVP8, 32, 32, 40), 12);
  kavrel::ByteReader input({data, size});
  Script script(clip, input);
  while (input.Remaining() > 0) script.Step();
  script.ExpectCleanStreamToDecode();
  return 0;
}
