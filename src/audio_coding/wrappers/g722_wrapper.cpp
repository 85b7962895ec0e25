// G.722, in mono and stereo.
#include <array>

#include "audio_coding/create_into.h"
#include "audio_coding/wrappers/codec_families.h"
#include "codecs/g722/g722.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

class ACMWrapperG722 final : public ACMCodecWrapper {
 public:
  explicit ACMWrapperG722(int row) : ACMCodecWrapper(row) {}

 private:
  using Encoder = Owned<G722Inst, &KavrelG722_FreeEncoder>;

  static constexpr int kMaxFrameLength = 960;
  using ChannelCodes = std::array<uint8_t, kMaxFrameLength / 2>;

  [[nodiscard]] int16_t InternalCreateEncoder() override {
    return CreateInto(_encoder, KavrelG722_CreateEncoder);
  }

  [[nodiscard]] int16_t InternalInitEncoder(ACMEncoderParams& params) override {
    if (params.codecInstant.channels == 2) {
      if (!_rightEncoder && CreateInto(_rightEncoder, KavrelG722_CreateEncoder) < 0) return -1;
      if (KavrelG722_EncoderInit(_rightEncoder.get()) < 0) return -1;
    }
    return KavrelG722_EncoderInit(_encoder.get());
  }

  void DestroyEncoderInstance() override { _encoder.reset(); }

  // The RTP clock runs at half the sampling rate (RFC 3551, 4.5.2). Halving the 32-bit value would
  // make it jump when the input wraps, so the input is followed in 64 bits.
  [[nodiscard]] int32_t Add10MsDataSafe(uint32_t timestamp,
                                        std::span<const int16_t> block) override {
    _inputClock = _inputClock ? *_inputClock + WrapDiff32(timestamp, WrapTo<uint32_t>(*_inputClock))
                              : int64_t{timestamp};
    return ACMCodecWrapper::Add10MsDataSafe(WrapTo<uint32_t>(*_inputClock >> 1), block);
  }

  [[nodiscard]] int16_t InternalEncode(uint8_t* bitstream) override {
    const auto frame = ConsumeFrame();
    if (_channels == 2) return EncodeStereo(frame, bitstream);
    return KavrelG722_Encode(_encoder.get(), frame.data(), static_cast<int16_t>(frame.size()),
                             bitstream);
  }

  // The channels alternate by nibble, the right one in the high half of each byte.
  int16_t EncodeStereo(std::span<const int16_t> frame, uint8_t* bitstream) {
    const ChannelCodes left = EncodeChannel(_encoder.get(), frame, 0);
    const ChannelCodes right = EncodeChannel(_rightEncoder.get(), frame, 1);
    for (int i = 0; i < _frameLength / 2; ++i) {
      bitstream[2 * i] = static_cast<uint8_t>((right[i] & 0xF0) | left[i] >> 4);
      bitstream[2 * i + 1] = static_cast<uint8_t>(right[i] << 4 | (left[i] & 0x0F));
    }
    return static_cast<int16_t>(_frameLength);
  }

  ChannelCodes EncodeChannel(G722Inst* encoder, std::span<const int16_t> frame, int channel) const {
    std::array<int16_t, kMaxFrameLength> samples{};
    for (int i = 0; i < _frameLength; ++i) samples[i] = frame[2 * i + channel];
    ChannelCodes codes{};
    // The frame length was checked when the encoder was set up.
    static_cast<void>(KavrelG722_Encode(encoder, samples.data(), static_cast<int16_t>(_frameLength),
                                        codes.data()));
    return codes;
  }

  [[nodiscard]] int16_t InternalCreateDecoder() override {
    return CreateInto(_decoder, KavrelG722_CreateDecoder);
  }

  [[nodiscard]] int16_t InternalInitDecoder(ACMEncoderParams&) override {
    return KavrelG722_DecoderInit(_decoder.get());
  }

  void DestroyDecoderInstance() override { _decoder.reset(); }

  [[nodiscard]] int16_t CodeDef(KavrelTesva_CodecDefinition& definition,
                                const CodecInst&) override {
    if (!_decoderInitialized) return -1;
    definition.state = _decoder.get();
    definition.decode = kWithState<G722Inst, &KavrelG722_Decode>;
    definition.initDecoder = kWithState<G722Inst, &KavrelG722_DecoderInit>;
    return 0;
  }

  Encoder _encoder;  ///< Of mono, and of the left channel.
  Encoder _rightEncoder;
  Owned<G722Inst, &KavrelG722_FreeDecoder> _decoder;
  std::optional<int64_t> _inputClock;
};

std::string VersionLine() {
  char version[32] = {};
  static_cast<void>(KavrelG722_Version(version, sizeof version));  // The text fits.
  return std::string("G.722\t\t") + version;
}

}  // namespace

const CodecFamily kG722Family{CreateWrapper<ACMWrapperG722, ACMCodecDB::kG722>, VersionLine};

}  // namespace kavrel
