// An iLBC encoder and decoder that work on whole signals.
#pragma once

#include "codecs/ilbc/decoder.h"
#include "codecs/ilbc/ilbc.h"
#include "platform/owned.h"
#include "support/signals.h"

namespace kavrel::test {

class IlbcRig {
 public:
  explicit IlbcRig(int16_t frameMs) : mode(frameMs == 20 ? ilbc::kMode20Ms : ilbc::kMode30Ms) {
    IlbcEncoderInst* newEncoder = nullptr;
    IlbcDecoderInst* newDecoder = nullptr;
    // The rig is shared with the benchmarks; new instances fail only when memory runs out.
    static_cast<void>(KavrelIlbc_CreateEncoder(&newEncoder));
    static_cast<void>(KavrelIlbc_CreateDecoder(&newDecoder));
    encoder.reset(newEncoder);
    decoder.reset(newDecoder);
    static_cast<void>(KavrelIlbc_EncoderInit(newEncoder, frameMs));
    static_cast<void>(KavrelIlbc_DecoderInit(newDecoder, frameMs));
  }

  /// Block by block.
  Bytes Encode(SampleView speech) const {
    const int frames = static_cast<int>(speech.size()) / mode.blockLength;
    Bytes stream(frames * mode.frameBytes);
    for (int i = 0; i < frames; ++i) {
      // Whole blocks always encode.
      static_cast<void>(KavrelIlbc_Encode(encoder.get(), &speech[i * mode.blockLength],
                                          mode.blockLength, &stream[i * mode.frameBytes]));
    }
    return stream;
  }

  Samples Decode(std::span<const uint8_t> stream) const {
    return DecodeWith(stream, [&](auto frame, auto block) {
      int16_t type = 0;
      // A damaged frame is concealed, and the tests judge the sound.
      static_cast<void>(
          KavrelIlbc_Decode(decoder.get(), frame.data(), mode.frameBytes, block.data(), &type));
    });
  }

  /// From a fresh state, and so without the enhancer's delay.
  Samples DecodeUnenhanced(std::span<const uint8_t> stream) const {
    ilbc::DecoderState state;
    KavrelIlbc_InitDecoderState(state, mode, false);
    return DecodeWith(
        stream, [&](auto frame, auto block) { KavrelIlbc_DecodeOneBlock(state, frame, block); });
  }

  /// Sets a frame's last bit.
  void MarkEmpty(Bytes& stream, int frame) const { mode.FrameAt(stream.data(), frame).back() |= 1; }

  const ilbc::Mode& mode;
  Owned<IlbcEncoderInst, &KavrelIlbc_FreeEncoder> encoder;
  Owned<IlbcDecoderInst, &KavrelIlbc_FreeDecoder> decoder;

 private:
  template <typename DecodeFrame>
  Samples DecodeWith(std::span<const uint8_t> stream, DecodeFrame decode) const {
    const int frames = static_cast<int>(stream.size()) / mode.frameBytes;
    Samples speech(frames * mode.blockLength);
    for (int i = 0; i < frames; ++i) {
      decode(mode.FrameAt(stream.data(), i), mode.BlockAt(speech.data(), i));
    }
    return speech;
  }
};

}  // namespace kavrel::test
