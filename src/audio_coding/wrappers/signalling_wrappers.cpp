// The rows that are not speech codecs: comfort noise, telephone events and RED. The jitter buffer
// handles these payloads itself, and the wrappers tell it their payload types.
#include "audio_coding/create_into.h"
#include "audio_coding/wrappers/codec_families.h"
#include "codecs/comfort_noise/comfort_noise.h"

namespace kavrel {
namespace {

// Holds the decoder of the noise. Its encoder is part of each speech codec's wrapper.
class ACMWrapperCN final : public ACMCodecWrapper {
 public:
  explicit ACMWrapperCN(int row) : ACMCodecWrapper(row) {}

 private:
  [[nodiscard]] int16_t InternalInitEncoder(ACMEncoderParams&) override { return -1; }
  [[nodiscard]] int16_t InternalEncode(uint8_t*) override { return -1; }
  [[nodiscard]] int16_t EnableDTX() override { return -1; }
  [[nodiscard]] int16_t DisableDTX() override { return -1; }

  [[nodiscard]] int16_t InternalCreateDecoder() override {
    return CreateInto(_decoder, KavrelCng_CreateDecoder);
  }

  [[nodiscard]] int16_t InternalInitDecoder(ACMEncoderParams&) override {
    return KavrelCng_DecoderInit(_decoder.get());
  }

  void DestroyDecoderInstance() override { _decoder.reset(); }

  [[nodiscard]] int16_t CodeDef(KavrelTesva_CodecDefinition& definition,
                                const CodecInst&) override {
    definition.state = _decoder.get();
    return _decoderInitialized ? 0 : -1;
  }

  Owned<CngDecoderInst, &KavrelCng_FreeDecoder> _decoder;
};

class PayloadTypeWrapper final : public ACMCodecWrapper {
 public:
  explicit PayloadTypeWrapper(int row) : ACMCodecWrapper(row) {}

 private:
  [[nodiscard]] int16_t InternalEncode(uint8_t*) override { return 0; }
  [[nodiscard]] int16_t CodeDef(KavrelTesva_CodecDefinition&, const CodecInst&) override {
    return 0;
  }
};

using ACMWrapperTelephoneEvent = PayloadTypeWrapper;
using ACMWrapperRED = PayloadTypeWrapper;

std::unique_ptr<ACMCodecWrapper> CreateSignalling(int row) {
  return row == ACMCodecDB::kRED
             ? CreateWrapper<ACMWrapperRED, ACMCodecDB::kRED>(row)
             : CreateWrapper<ACMWrapperTelephoneEvent, ACMCodecDB::kTelephoneEvent>(row);
}

std::string ComfortNoiseVersionLine() {
  char version[32] = {};
  static_cast<void>(KavrelCng_Version(version));  // The text fits.
  return std::string("CNG\t\t") + version;
}

std::string ToneVersionLine() { return "Tone Generation\t1.0.0\n"; }

}  // namespace

const CodecFamily kComfortNoiseFamily{
    CreateWrapper<ACMWrapperCN, ACMCodecDB::kCN8kHz, ACMCodecDB::kCN16kHz, ACMCodecDB::kCN32kHz>,
    ComfortNoiseVersionLine};
const CodecFamily kSignallingFamily{CreateSignalling, ToneVersionLine};

}  // namespace kavrel
