// The codecs that code each sample by itself: G.711 and L16. They have no state, and stereo is just
// interleaved samples.
#include "audio_coding/wrappers/codec_families.h"
#include "codecs/g711/g711.h"
#include "codecs/l16/l16.h"

namespace kavrel {
namespace {

template <auto EncodeSamples, auto DecodeSamples>
class PcmWrapper final : public ACMCodecWrapper {
 public:
  explicit PcmWrapper(int row) : ACMCodecWrapper(row) {}

 private:
  [[nodiscard]] int16_t InternalEncode(uint8_t* bitstream) override {
    const auto frame = ConsumeFrame();
    return EncodeSamples(nullptr, frame.data(), static_cast<int16_t>(frame.size()), bitstream);
  }

  [[nodiscard]] int16_t CodeDef(KavrelTesva_CodecDefinition& definition,
                                const CodecInst&) override {
    definition.decode = DecodeSamples;
    return 0;
  }
};

int16_t EncodeL16(void*, const int16_t* samples, int16_t count, uint8_t* payload) {
  return static_cast<int16_t>(KavrelPcm16b_Encode(samples, count, payload));
}

using ACMWrapperPCMU = PcmWrapper<&KavrelG711_EncodeULaw, &KavrelG711_DecodeULaw>;
using ACMWrapperPCMA = PcmWrapper<&KavrelG711_EncodeALaw, &KavrelG711_DecodeALaw>;
using ACMWrapperL16 = PcmWrapper<&EncodeL16, &KavrelPcm16b_Decode>;

std::unique_ptr<ACMCodecWrapper> CreateG711(int row) {
  return row == ACMCodecDB::kPCMU ? CreateWrapper<ACMWrapperPCMU, ACMCodecDB::kPCMU>(row)
                                  : CreateWrapper<ACMWrapperPCMA, ACMCodecDB::kPCMA>(row);
}

std::string G711VersionLine() {
  char version[32] = {};
  static_cast<void>(KavrelG711_Version(version, sizeof version - 1));  // The text fits.
  return std::string("G.711\t\t") + version + "\n";
}

std::string L16VersionLine() { return "L16\t\t1.0.0\n"; }

}  // namespace

const CodecFamily kG711Family{CreateG711, G711VersionLine};
const CodecFamily kL16Family{CreateWrapper<ACMWrapperL16, ACMCodecDB::kL16_8kHz,
                                           ACMCodecDB::kL16_16kHz, ACMCodecDB::kL16_32kHz>,
                             L16VersionLine};

}  // namespace kavrel
