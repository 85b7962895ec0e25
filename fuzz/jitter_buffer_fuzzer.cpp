// Any sequence of packets, pulls and settings on a stereo pair of jitter buffers, with a codec
// whose frames have any length or fail. Afterwards a clean stream must play.
#include <algorithm>
#include <cstdlib>

#include "fuzz_clock.h"
#include "jitter_buffer/rig.h"

namespace kavrel::test {
namespace {

using Rig = JitterBufferRig;

// Runs the input as a small program: the constructor takes a byte for the sample rate, and each
// Step takes a command, an argument and whatever more that action needs. Both rigs share one
// sequence number and timestamp, so a packet given to one alone is a gap to the other.
class Script {
 public:
  explicit Script(ByteReader& input)
      : _input(input), _rateHz(8000 << input.U8() % 3), _rigs{Rig(_rateHz), Rig(_rateHz)} {
    for (Rig& rig : _rigs) {
      if (KavrelTesva_SetAVTPlayout(rig.inst, 1) != 0) std::abort();
    }
  }

  // The low bits choose the action, the top two the instances that it goes to.
  void Step() {
    const uint8_t command = _input.U8();
    // Top bits 00 and 01 select both rigs, 10 the first alone and 11 the second alone.
    const auto rigs = std::span(_rigs).subspan(command >> 6 == 3, command & 0x80 ? 1 : 2);
    const uint8_t argument = _input.U8();
    switch (command % 16) {
      // Up to 32512 bytes, while the timestamp moves by at most 255, so length and duration need
      // not agree.
      case 0: return Put(rigs, Rig::kPlainType, Noise(argument * argument / 2), argument);
      case 1: return Put(rigs, Rig::kPlainType, Noise(_rateHz / 25), _rateHz / 50);
      case 2:
      case 3: {
        // Signed, so 0xFFFF is -1, and Put then moves the timestamp back by one.
        const int count = static_cast<int16_t>(_input.U16());
        return Put(rigs, Rig::kFrameType, FramePayload(count, argument), count);
      }
      case 4: return Put(rigs, Rig::kSidType, _input.Take(argument % 20), _rateHz / 10);
      case 5: return Put(rigs, Rig::kToneType, _input.Take(4), argument);
      case 6: return Put(rigs, Rig::kRedType, _input.Take(argument), _rateHz / 50);
      case 7:
        _sequenceNumber += argument;
        // The product wraps modulo 2^32. The factor 65537, used from argument 200 on, stretches a
        // 16-bit jump to about half the timestamp range either way: 2 becomes 131074.
        _timestamp += static_cast<int16_t>(_input.U16()) * (argument < 200 ? 1u : 65537u);
        return;
      case 8:
        for (Rig& rig : rigs) Configure(rig, argument);
        return;
      default:
        for (int block = 0; block <= argument % 16; ++block) Pull(rigs.size() == 2);
    }
  }

  // Earlier steps may have removed a codec or set an extra delay, so the plain codec is added
  // again and the delay cleared. Fifty packets of 20 ms follow, each matched by two 10 ms pulls.
  // Only the final block is judged: at 8000 Hz, 80 samples of 1000.
  void ExpectCleanStreamToPlay() {
    const Samples level(_rateHz / 50, 1000);
    for (Rig& rig : _rigs) {
      ++rig.ssrc;
      rig.Add(rig.PlainDefinition());
      if (KavrelTesva_SetExtraDelay(rig.inst, 0) != 0) std::abort();
    }
    for (int packet = 0; packet < 50; ++packet) {
      Put(_rigs, Rig::kPlainType, PlainPayload(level), _rateHz / 50);
      Pull(true);
      Pull(true);
    }
    for (const Rig& rig : _rigs) {
      if (!std::ranges::equal(rig.Block(), std::span(level).first(_rateHz / 100))) std::abort();
    }
  }

 private:
  Bytes Noise(int bytes) { return _random.NextBytes(bytes); }

  // The copy is exact in size, so that the sanitizer sees a read past its end.
  void Put(std::span<Rig> rigs, uint8_t payloadType, std::span<const uint8_t> bytes, int samples) {
    const Bytes payload(bytes.begin(), bytes.end());
    for (Rig& rig : rigs) rig.Put(payloadType, _sequenceNumber, _timestamp, payload);
    ++_sequenceNumber;
    _timestamp += samples;
  }

  void Pull(bool stereo) {
    if (stereo) {
      _rigs[0].Pull(_record.Get(), true);
      _rigs[1].Pull(_record.Get(), false);
    } else {
      _rigs[0].Pull();
    }
  }

  static void Configure(Rig& rig, uint8_t choice) {
    // From 0 to 25, so the extra delay below is at most 1000. Choice 37 is action 7 with value 3.
    const int value = choice / 10;
    // Any of these may fail; only a crash or a bad read counts.
    switch (choice % 10) {
      case 0: ++rig.ssrc; break;
      case 1: static_cast<void>(KavrelTesva_FlushBuffers(rig.inst)); break;
      case 2:
        static_cast<void>(KavrelTesva_SetPlayoutMode(rig.inst, KavrelTesva_PlayoutMode{value % 4}));
        break;
      case 3:
        static_cast<void>(KavrelTesva_SetBGNMode(rig.inst, KavrelTesva_BgnMode{value % 3}));
        break;
      case 4: static_cast<void>(KavrelTesva_SetExtraDelay(rig.inst, 40 * value)); break;
      case 5:
        static_cast<void>(KavrelTesva_CodecDB_Remove(rig.inst, KavrelTesva_CodecId{value}));
        break;
      case 6: rig.Add(rig.NoiseDefinition()); break;
      case 7: {
        auto definition = rig.FrameDefinition();
        // At most 32000, which still fits in int16_t.
        definition.sampleRateHz = static_cast<int16_t>(8000 << value % 3);
        rig.Add(definition);
        break;
      }
      case 8: rig.Get(KavrelTesva_getNetworkStatistics); break;
      default: rig.Get(KavrelTesva_getJitterStatistics);
    }
  }

  ByteReader& _input;
  // Must stay declared before _rigs, since members are initialised in declaration order and both
  // rigs are built from it.
  const int _rateHz;
  Rig _rigs[2];
  MasterSlaveRecord _record;
  // The fixed seed gives the same noise whenever an input is repeated.
  Random _random{1};
  uint16_t _sequenceNumber = 0;
  uint32_t _timestamp = 0;
};

}  // namespace
}  // namespace kavrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kavrel::test::FuzzClock clock;
  kavrel::ByteReader input({data, size});
  kavrel::test::Script script(input);
  while (input.Remaining() > 0) script.Step();
  script.ExpectCleanStreamToPlay();
  return 0;
}
