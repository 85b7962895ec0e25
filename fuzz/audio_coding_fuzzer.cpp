// Any payloads for the real decoders, mixed with playout and registration. Afterwards a clean
// stream must play.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "audio_coding/audio_coding_module.h"
#include "fuzz_clock.h"
#include "platform/byte_io.h"
#include "platform/owned.h"

namespace kavrel {
namespace {

CodecInst Row(uint8_t choice) {
  CodecInst codec;
  static_cast<void>(AudioCodingModule::Codec(choice % AudioCodingModule::NumberOfCodecs(), codec));
  return codec;
}

void Put(AudioCodingModule& module, const RTPHeaderInfo& info, std::span<const uint8_t> bytes) {
  // The copy is exact in size, so that the sanitizer sees a read past its end.
  const std::vector<uint8_t> payload(bytes.begin(), bytes.end());
  // A refusal is as welcome as anything else; only a crash or a bad read counts.
  static_cast<void>(
      module.IncomingPacket(payload.data(), static_cast<int32_t>(payload.size()), info));
}

void Step(AudioCodingModule& module, RTPHeaderInfo& info, ByteReader& input) {
  const uint8_t command = input.U8();
  CodecInst codec = Row(input.U8());
  AudioFrame frame;
  // Any of these may fail; only a crash or a bad read counts.
  switch (command % 8) {
    case 0:
      codec.channels = command & 8 ? 2 : 1;
      static_cast<void>(module.RegisterReceiveCodec(codec));
      break;
    case 1:
      static_cast<void>(module.UnregisterReceiveCodec(static_cast<int16_t>(codec.pltype)));
      break;
    case 2:
      static_cast<void>(command & 8 ? module.ResetDecoder()
                                    : module.SetReceiveVADStatus(command & 16));
      break;
    case 3:
    case 4:
      for (int block = 0; block <= command / 32; ++block) {
        static_cast<void>(module.PlayoutData10Ms(48000, frame));
      }
      break;
    default:
      const size_t length = input.U8();
      info.header.payloadType = static_cast<uint8_t>(codec.pltype);
      info.type.Audio.channel = command & 8 ? 2 : 1;
      info.header.sequenceNumber += command >> 4 & 1;
      info.header.timestamp += 80 * (command >> 5);
      Put(module, info, input.Take(std::min(length, input.Remaining())));
  }
}

void ExpectCleanStreamToPlay(AudioCodingModule& module) {
  constexpr uint8_t kCode = 0xA0;
  constexpr int16_t kSample = 7932;
  CodecInst codec;
  if (AudioCodingModule::Codec("PCMU", codec) != 0 || module.RegisterReceiveCodec(codec) != 0) {
    std::abort();
  }

  RTPHeaderInfo info;
  info.header.ssrc = 1;
  info.type.Audio.channel = 1;
  AudioFrame frame;
  for (; info.header.sequenceNumber < 60; ++info.header.sequenceNumber) {
    Put(module, info, std::vector<uint8_t>(80, kCode));
    info.header.timestamp += 80;
    static_cast<void>(module.PlayoutData10Ms(-1, frame));  // The samples are judged below.
  }
  if (std::ranges::count(frame.Samples(), kSample) != 80) std::abort();
}

}  // namespace
}  // namespace kavrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavrel;
  const test::FuzzClock clock;
  const Owned<AudioCodingModule, &AudioCodingModule::Destroy> module{AudioCodingModule::Create(1)};
  for (uint8_t row = 0; row < AudioCodingModule::NumberOfCodecs(); ++row) {
    static_cast<void>(module->RegisterReceiveCodec(Row(row)));  // A refused row is not received.
  }
  static_cast<void>(module->SetDtmfPlayoutStatus(true));  // It cannot fail.

  ByteReader input({data, size});
  RTPHeaderInfo info;
  while (input.Remaining() > 0) Step(*module, info, input);
  ExpectCleanStreamToPlay(*module);
  return 0;
}
