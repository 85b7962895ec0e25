// Any sequence of payloads and losses for the iLBC decoder. What it plays goes on to the encoder,
// which so meets extreme signals, and whose frames must all be valid.
#include <cstdlib>

#include "codecs/ilbc/rig.h"
#include "fuzz_clock.h"
#include "platform/byte_io.h"

namespace kavrel {
namespace {

void Reencode(const test::IlbcRig& rig, ilbc::DecoderState& unenhanced, test::SampleView speech) {
  test::Bytes stream = rig.Encode(speech.first(std::min<size_t>(speech.size(), 240)));
  if (stream.empty()) return;
  test::Samples block(rig.mode.blockLength);
  KavrelIlbc_DecodeOneBlock(unenhanced, stream, block);
  if (unenhanced.previousFrame != ilbc::FrameOrigin::kDecoded) std::abort();
}

void Run(ByteReader input) {
  const test::IlbcRig rig(input.U8() % 2 == 0 ? 20 : 30);
  ilbc::DecoderState unenhanced;
  KavrelIlbc_InitDecoderState(unenhanced, rig.mode, false);

  while (input.Remaining() > 0) {
    const uint8_t command = input.U8();
    if (command & 0x10) KavrelIlbc_Plc(rig.decoder.get(), nullptr, 1);

    // The buffers are exact in size, so that the sanitizer sees any access past their ends.
    const ilbc::Mode& mode = command & 0x20 ? ilbc::kMode20Ms : ilbc::kMode30Ms;
    const size_t frames = command % 4;
    const auto bytes = input.Take(frames * mode.frameBytes);
    if (!input.Ok()) return;
    const test::Bytes payload(bytes.begin(), bytes.end());
    test::Samples speech(frames * mode.blockLength);
    int16_t type = 0;
    const int count = KavrelIlbc_Decode(rig.decoder.get(), payload.data(),
                                        static_cast<int16_t>(payload.size()), speech.data(), &type);
    if (count != (frames == 0 ? -1 : std::ssize(speech))) std::abort();

    if (command & 0x40) Reencode(rig, unenhanced, speech);
    if (command & 0x80 && &mode == &rig.mode) rig.DecodeUnenhanced(payload);
  }
}

}  // namespace
}  // namespace kavrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kavrel::test::RunOnFuzzClock(data, size, kavrel::Run);
}
