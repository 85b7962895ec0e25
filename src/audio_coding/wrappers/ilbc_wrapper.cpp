// iLBC, with one or two frames of 20 or 30 ms to a packet.
#include "audio_coding/create_into.h"
#include "audio_coding/wrappers/codec_families.h"
#include "codecs/ilbc/ilbc.h"

namespace kavrel {
namespace {

// 0 for a packet size of neither mode.
int16_t FrameMsOfPacket(int packetSize) {
  if (packetSize == 160 || packetSize == 320) return 20;
  return packetSize == 240 || packetSize == 480 ? 30 : 0;
}

// 0 for a rate of neither mode.
int16_t FrameMsOfRate(int32_t rateBps) {
  if (rateBps == 15200) return 20;
  return rateBps == 13300 ? 30 : 0;
}

class ACMWrapperILBC final : public ACMCodecWrapper {
 public:
  explicit ACMWrapperILBC(int row) : ACMCodecWrapper(row) {}

 private:
  [[nodiscard]] int16_t InternalCreateEncoder() override {
    if (CreateInto(_encoder, KavrelIlbc_CreateEncoder) == 0) return 0;
    return _trace.Fail("InternalCreateEncoder: cannot create instance for ILBC encoder");
  }

  [[nodiscard]] int16_t InternalInitEncoder(ACMEncoderParams& params) override {
    const int16_t frameMs = FrameMsOfPacket(params.codecInstant.pacsize);
    if (frameMs == 0) return _trace.Fail("InternalInitEncoder: invalid processing block");
    return KavrelIlbc_EncoderInit(_encoder.get(), frameMs);
  }

  void DestroyEncoderInstance() override { _encoder.reset(); }

  [[nodiscard]] int16_t InternalEncode(uint8_t* bitstream) override {
    const auto frame = ConsumeFrame();
    const int16_t length = KavrelIlbc_Encode(_encoder.get(), frame.data(),
                                             static_cast<int16_t>(frame.size()), bitstream);
    if (length < 0) return _trace.Fail("InternalEncode: error in encode for ILBC");
    return length;
  }

  // The packet size stays as it is: the codec table lets through only rates that suit it.
  [[nodiscard]] int16_t SetBitRateSafe(int32_t rateBps) override {
    if (!_encoder || KavrelIlbc_EncoderInit(_encoder.get(), FrameMsOfRate(rateBps)) < 0) return -1;
    _encoderParams.codecInstant.rate = rateBps;
    return 0;
  }

  [[nodiscard]] int16_t InternalCreateDecoder() override {
    if (CreateInto(_decoder, KavrelIlbc_CreateDecoder) == 0) return 0;
    return _trace.Fail("InternalCreateDecoder: cannot create instance for ILBC decoder");
  }

  [[nodiscard]] int16_t InternalInitDecoder(ACMEncoderParams& params) override {
    const int16_t frameMs = FrameMsOfPacket(params.codecInstant.pacsize);
    if (frameMs == 0) return _trace.Fail("InternalInitDecoder: invalid processing block");
    return KavrelIlbc_DecoderInit(_decoder.get(), frameMs);
  }

  void DestroyDecoderInstance() override { _decoder.reset(); }

  [[nodiscard]] int16_t CodeDef(KavrelTesva_CodecDefinition& definition,
                                const CodecInst&) override {
    if (!_decoderInitialized) return _trace.Fail("CodeDef: decoder not initialized for ILBC");
    definition.state = _decoder.get();
    definition.decode = kWithState<IlbcDecoderInst, &KavrelIlbc_Decode>;
    definition.concealLoss = kWithState<IlbcDecoderInst, &KavrelIlbc_Plc>;
    definition.initDecoder = kWithState<IlbcDecoderInst, &KavrelIlbc_DecoderInit30Ms>;
    return 0;
  }

  Owned<IlbcEncoderInst, &KavrelIlbc_FreeEncoder> _encoder;
  Owned<IlbcDecoderInst, &KavrelIlbc_FreeDecoder> _decoder;
};

std::string VersionLine() {
  char version[32] = {};
  KavrelIlbc_Version(version);
  return std::string("ILBC\t\t") + version + "\n";
}

}  // namespace

const CodecFamily kIlbcFamily{CreateWrapper<ACMWrapperILBC, ACMCodecDB::kILBC>, VersionLine};

}  // namespace kavrel
