// Any packets and times for the xUNO decoder and estimator, and any audio for the encoder that the
// estimator steers. Afterwards good packets must decode as they would have anyway.
#include <cstdlib>

#include "codecs/xuno/bands/lower_band_decoder.h"
#include "codecs/xuno/bands/upper_band_decoder.h"
#include "codecs/xuno/packet.h"
#include "codecs/xuno/rig.h"
#include "fuzz_clock.h"
#include "support/measures.h"

namespace kavrel::test {
namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

/// Random bytes hardly ever end where a stream does. This gives the bytes that the stream takes.
template <typename Band>
Bytes CutToStream(Bytes bytes) {
  xuno::XunoBitstreamReader stream(bytes);
  if (Band().Read(stream) == kXunoOk) bytes.resize(stream.BytesUsed());
  bytes.resize(std::min<size_t>(bytes.size(), kXunoMaxPacketBytes - xuno::kMaxChunkBytes));
  return bytes;
}

Bytes TakeBytes(ByteReader& input) {
  const size_t length = input.U8();
  const auto bytes = input.Take(std::min(length, input.Remaining()));
  return {bytes.begin(), bytes.end()};
}

Bytes WellFramedPacket(ByteReader& input) {
  const Bytes lower = CutToStream<xuno::ReceivedLowerBand>(TakeBytes(input));
  const Bytes upper = CutToStream<xuno::ReceivedUpperBand>(TakeBytes(input));
  const Bytes packet = XunoRig::Written([&](uint8_t* out) {
    return xuno::PacketParts{lower, upper}.Write({out, kXunoMaxPacketBytes});
  });
  return {packet.begin(), packet.end()};  // Exact in size, for the sanitizer.
}

uint32_t TakeStep(ByteReader& input) {
  const uint32_t ticks = input.U16();
  return ticks << input.U8() % 17;
}

struct Clocks {
  uint16_t sequenceNumber = 0;
  uint32_t sent = 0;
  uint32_t arrived = 0;
};

void Estimate(XunoRig& rig, Clocks& clocks, ByteReader& input) {
  const Bytes packet = TakeBytes(input);
  const uint32_t sendStep = TakeStep(input);
  const uint32_t arrivalStep = TakeStep(input);
  for (int count = input.U8(); count >= 0; --count) {
    // A refused packet leaves the estimate as it was.
    static_cast<void>(KavrelXuno_UpdateBwEstimate(
        rig.inst, packet.data(), static_cast<int32_t>(packet.size()), ++clocks.sequenceNumber,
        clocks.sent += sendStep, clocks.arrived += arrivalStep));
  }
  int16_t index = 0;
  int16_t jitter = 0;
  static_cast<void>(KavrelXuno_GetDownlinkBwIndex(rig.inst, &index, &jitter));  // Index 0 is valid.
  Require(KavrelXuno_UpdateUplinkBw(rig.inst, index) == 0);
  Require(rig.UplinkBps() >= 10000 && rig.UplinkBps() <= 56000);
}

/// Whatever the encoder makes must decode.
void Encode(XunoRig& rig, ByteReader& input) {
  const Bytes period = TakeBytes(input);
  const int shift = input.U8() % 9;
  Samples audio(3 * rig.BlockSamples());
  for (size_t n = 0; n < audio.size() && !period.empty(); ++n) {
    audio[n] = static_cast<int16_t>((period[n % period.size()] - 128) * (1 << shift));
  }
  rig.Encode(audio, [&](const Bytes& packet) {
    Require(!rig.Decode(packet).empty());
    const Bytes copy = rig.Redundant();
    Require(copy.empty() || !rig.Decode(copy, true).empty());
  });
}

void RequireRecovery(XunoRig& rig) {
  // Long enough for the output's high-pass filters to forget the loudest nonsense.
  static const auto packets = XunoRig(16, 10000).Encode(Vowel(120, 16000, 50 * 480));
  static const Samples expected = XunoRig().DecodeAll(packets);
  static_cast<void>(KavrelXuno_SetDecSampRate(rig.inst, 16));  // 16 kHz is always taken.
  const Samples decoded = rig.DecodeAll(packets);
  Require(decoded.size() == expected.size());
  Require(SnrDb(std::span(expected).last(480), std::span(decoded).last(480)) > 20);
}

void Run(ByteReader input) {
  constexpr int kMaxSteps = 40;
  const uint8_t setup = input.U8();
  XunoRig rig(setup & 1 ? 32 : 16, XunoRig::kAdaptive);
  Clocks clocks;
  for (int step = 0; step < kMaxSteps && input.Remaining() > 0; ++step) {
    const uint8_t command = input.U8();
    const bool flag = command & 8;
    // Settings that the codec refuses are part of the input.
    switch (command % 8) {
      case 0: static_cast<void>(KavrelXuno_SetDecSampRate(rig.inst, flag ? 32 : 16)); break;
      case 1: static_cast<void>(KavrelXuno_ControlBwe(rig.inst, input.U16(), 30, flag)); break;
      case 2: Estimate(rig, clocks, input); break;
      case 3: Encode(rig, input); break;
      case 4: rig.Decode(TakeBytes(input), flag); break;
      default: rig.Decode(WellFramedPacket(input), flag);
    }
  }
  // This check costs more than all the rest, so only some inputs get it.
  if (setup >= 0xF0) RequireRecovery(rig);
}

}  // namespace
}  // namespace kavrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kavrel::test::RunOnFuzzClock(data, size, kavrel::test::Run);
}
