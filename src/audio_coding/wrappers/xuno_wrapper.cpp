// xUNO at 16 and 32 kHz. One wrapper and one codec instance serve both rows and both directions,
// because the estimate that received packets feed sets the rate of the sent ones.
#include <algorithm>
#include <array>

#include "audio_coding/create_into.h"
#include "audio_coding/wrappers/codec_families.h"
#include "codecs/xuno/xuno.h"
#include "platform/owned.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr int32_t kAdaptiveRate = -1;
constexpr int kWidebandHz = 16000;
constexpr int kSuperWidebandHz = 32000;

// Bandwidth indexes as rates. At 16 kHz the second twelve also say that jitter is high, and differ
// from the first by 100 bit/s so that the flag survives the trip as a rate.
using RateTable = std::array<int32_t, 24>;
constexpr int kHighJitterOffset = 12;
constexpr RateTable kWidebandRatesBps = {10000, 11100, 12300, 13700, 15200, 16900, 18800, 20900,
                                         23300, 25900, 28700, 31900, 10100, 11200, 12400, 13800,
                                         15300, 17000, 18900, 21000, 23400, 26000, 28800, 32000};
constexpr RateTable kSuperWidebandRatesBps = {
    10000, 11000, 12400, 13800, 15300, 17000, 18900, 21000, 23200, 25400, 27600, 29800,
    32000, 34100, 36300, 38500, 40700, 42900, 45100, 47300, 49500, 51700, 53900, 56000};

/// The index of the first rate that is at least `rateBps`, or else the last.
int16_t IndexOfRate(std::span<const int32_t> rates, int32_t rateBps) {
  return static_cast<int16_t>(std::lower_bound(rates.begin(), rates.end() - 1, rateBps) -
                              rates.begin());
}

int16_t WidebandIndexOfRate(int32_t rateBps) {
  const auto highJitter = std::span(kWidebandRatesBps).subspan(kHighJitterOffset);
  const int16_t index = IndexOfRate(highJitter, rateBps);
  if (highJitter[index] == rateBps) return static_cast<int16_t>(kHighJitterOffset + index);
  return IndexOfRate(std::span(kWidebandRatesBps).first(kHighJitterOffset), rateBps);
}

int16_t ModeFor(int32_t rateBps) {
  return rateBps == kAdaptiveRate ? kXunoAdaptiveMode : kXunoInstantaneousMode;
}

class ACMWrapperXuno final : public ACMCodecWrapper {
 public:
  explicit ACMWrapperXuno(int row) : ACMCodecWrapper(row) {}

 private:
  int16_t CreateInstance() { return _codec ? 0 : CreateInto(_codec, KavrelXuno_Create); }

  // The encoder.

  [[nodiscard]] int16_t InternalCreateEncoder() override { return CreateInstance(); }

  [[nodiscard]] int16_t InternalInitEncoder(ACMEncoderParams& params) override {
    // A copy, since the parameters may be our own, which a change of rate rewrites.
    const CodecInst codec = params.codecInstant;
    if (!ACMCodecDB::IsXunoRateValid(codec.rate)) return -1;
    if (ChangeEncoderRate(static_cast<uint16_t>(codec.plfreq)) < 0) return -1;
    if (StartEncoder(ModeFor(codec.rate)) < 0) return -1;
    if (codec.rate != kAdaptiveRate && Control(codec.rate, codec.pacsize) < 0) return -1;
    _frameLength = KavrelXuno_GetNewFrameLength(_codec.get());
    return 0;
  }

  int16_t StartEncoder(int16_t mode) {
    _mode = mode;
    return KavrelXuno_EncoderInit(_codec.get(), mode);
  }

  int16_t Control(int32_t rateBps, int frameLength) {
    const int frameMs = frameLength / KavrelXuno_EncSampRate(_codec.get());
    return KavrelXuno_Control(_codec.get(), rateBps, static_cast<int16_t>(frameMs));
  }

  void FollowFrameLength() {
    _frameLength = KavrelXuno_GetNewFrameLength(_codec.get());
    _encoderParams.codecInstant.pacsize = _frameLength;
  }

  int EncoderSampFreq() const override {
    return _codec ? 1000 * KavrelXuno_EncSampRate(_codec.get()) : kWidebandHz;
  }

  [[nodiscard]] int16_t ChangeEncoderRate(uint16_t freqHz) override {
    if (freqHz == EncoderSampFreq()) return 0;
    if (!_codec || (freqHz != kWidebandHz && freqHz != kSuperWidebandHz)) return -1;
    _input.Clear();
    if (KavrelXuno_SetEncSampRate(_codec.get(), freqHz / 1000) < 0) return -1;
    FollowFrameLength();
    _encoderParams.codecInstant.plfreq = freqHz;
    return 0;
  }

  // The codec may end a packet early, when a rising estimate brings in the upper band.
  [[nodiscard]] int16_t InternalEncode(uint8_t* bitstream) override {
    const int blockSamples = EncoderSampFreq() / 100;
    int16_t length = 0;
    while (length == 0 && _input.Consumed() < _frameLength) {
      if (std::ssize(_input.Unconsumed()) < blockSamples) {
        return _trace.Fail(
            "The actual fram-size of xUNO appears to be larger that expected. All audio pushed in "
            "but no bit-stream is generated.");
      }
      length = KavrelXuno_Encode(_codec.get(), _input.Consume(blockSamples).data(), bitstream);
    }
    if (length == 0) {
      _trace.Warning("XUNO Has encoded the whole frame but no bit-stream is generated.");
    }
    FollowFrameLength();
    return length;
  }

  [[nodiscard]] int16_t SetBitRateSafe(int32_t rateBps) override {
    if (!_codec || !ACMCodecDB::IsXunoRateValid(rateBps)) return -1;
    if (ModeFor(rateBps) != _mode && StartEncoder(ModeFor(rateBps)) < 0) return -1;

    const int frameLength = EncoderSampFreq() == kSuperWidebandHz ? 960 : _frameLength;
    const int16_t result = rateBps == kAdaptiveRate ? 0 : Control(rateBps, frameLength);
    _encoderParams.codecInstant.rate = rateBps;
    FollowFrameLength();
    return result;
  }

  void AdjustReportedRate(int32_t& rateBps) override {
    // A refusal leaves the reported rate as it is.
    if (_mode == kXunoAdaptiveMode)
      static_cast<void>(KavrelXuno_GetUplinkBw(_codec.get(), &rateBps));
  }

  [[nodiscard]] int16_t ConfigXUNOBandwidthEstimatorSafe(uint8_t initFrameSizeMs,
                                                         uint16_t initRateBps,
                                                         bool enforceFrameSize) override {
    const bool superWideband = EncoderSampFreq() == kSuperWidebandHz;
    if (!_codec ||
        KavrelXuno_ControlBwe(_codec.get(), initRateBps, superWideband ? 30 : initFrameSizeMs,
                              superWideband || enforceFrameSize) < 0) {
      return _trace.Fail("Coutn't config xUNO BWE.");
    }
    FollowFrameLength();
    return 0;
  }

  [[nodiscard]] int16_t SetXUNOMaxPayloadSizeSafe(uint16_t bytes) override {
    return _codec ? KavrelXuno_SetMaxPayloadSize(_codec.get(), SaturateTo<int16_t>(bytes)) : -1;
  }

  [[nodiscard]] int16_t SetXUNOMaxRateSafe(uint32_t rateBps) override {
    return _codec ? KavrelXuno_SetMaxRate(_codec.get(), SaturateTo<int32_t>(rateBps)) : -1;
  }

  [[nodiscard]] int16_t SetReceivedBandwidthEstimateSafe(int32_t rateBps) override {
    if (!_codec) return -1;
    // The index comes from the codec's own rate tables.
    static_cast<void>(KavrelXuno_UpdateUplinkBw(
        _codec.get(), EncoderSampFreq() == kWidebandHz
                          ? WidebandIndexOfRate(rateBps)
                          : IndexOfRate(kSuperWidebandRatesBps, rateBps)));
    return 0;
  }

  [[nodiscard]] int16_t GetRedundantPayloadSafe(uint8_t* payload, int16_t* lengthBytes) override {
    const int16_t length = _codec ? KavrelXuno_GetRedPayload(_codec.get(), payload) : -1;
    if (length < 0) return -1;
    *lengthBytes = length;
    return 0;
  }

  [[nodiscard]] int16_t REDPayloadXUNOSafe(int32_t rateBps, int16_t bandwidthIndex,
                                           uint8_t* payload, int16_t* lengthBytes) override {
    const int16_t length =
        _codec ? KavrelXuno_GetNewBitStream(_codec.get(), bandwidthIndex, 0, rateBps, payload, 1)
               : -1;
    *lengthBytes = std::max<int16_t>(length, 0);
    return length < 0 ? -1 : 0;
  }

  // The decoder.

  [[nodiscard]] int16_t InternalCreateDecoder() override { return CreateInstance(); }

  [[nodiscard]] int16_t InternalInitDecoder(ACMEncoderParams& params) override {
    // Both rows are this wrapper's, and the instance has been made, so this cannot fail.
    static_cast<void>(SelectDecoderRateSafe(params.codecInstant.plfreq == kSuperWidebandHz
                                                ? ACMCodecDB::kXuno32kHz
                                                : ACMCodecDB::kXuno16kHz));
    // With an encoder in place, restarting the decoder does not restart the estimator.
    if (!_encoderInitialized) {
      params.codecInstant.rate = 32000;
      params.codecInstant.pacsize = 960;
      if (InternalInitEncoder(params) < 0) return -1;
      _encoderParams = params;
      _encoderInitialized = true;
    }
    return KavrelXuno_DecoderInit(_codec.get());
  }

  void DestroyDecoderInstance() override { _decoders = {}; }

  [[nodiscard]] int16_t CodeDef(KavrelTesva_CodecDefinition& definition,
                                const CodecInst&) override {
    if (!_decoderInitialized) return -1;
    definition.state = _codec.get();
    definition.decode = kWithState<XunoInst, &KavrelXuno_Decode>;
    definition.decodeRedundant = kWithState<XunoInst, &KavrelXuno_DecodeRcu>;
    definition.initDecoder = kWithState<XunoInst, &KavrelXuno_DecoderInit>;
    definition.updateBandwidthEstimate = kWithState<XunoInst, &KavrelXuno_UpdateBwEstimate>;
    definition.getErrorCode = kWithState<XunoInst, &KavrelXuno_GetErrorCode>;
    return 0;
  }

  [[nodiscard]] int16_t SelectDecoderRateSafe(int row) override {
    if (!_codec || ACMCodecDB::InstanceRow(row) != _row) return -1;
    return KavrelXuno_SetDecSampRate(_codec.get(), ACMCodecDB::CodecFreq(row) / 1000);
  }

  [[nodiscard]] bool DecoderParamsForPayload(ACMEncoderParams& params,
                                             uint8_t payloadType) override {
    const auto found = std::ranges::find_if(_decoders, [payloadType](const auto& decoder) {
      return decoder && decoder->codecInstant.pltype == payloadType;
    });
    if (!_decoderInitialized || found == _decoders.end()) return false;
    params = **found;
    return true;
  }

  void StoreDecoderParamsSafe(const ACMEncoderParams& params) override {
    // The payload type may have been the other rate's until that was unregistered.
    for (auto& decoder : _decoders) {
      if (decoder && decoder->codecInstant.pltype == params.codecInstant.pltype) decoder.reset();
    }
    _decoders[params.codecInstant.plfreq == kSuperWidebandHz] = params;
  }

  int32_t GetDecoderBandwidthEstimateSafe() override {
    int16_t index = 0;
    int16_t jitter = 0;
    if (!_codec || KavrelXuno_GetDownlinkBwIndex(_codec.get(), &index, &jitter) < 0) return -1;
    return KavrelXuno_DecSampRate(_codec.get()) == 16 ? kWidebandRatesBps[index]
                                                      : kSuperWidebandRatesBps[index];
  }

  Owned<XunoInst, &KavrelXuno_Free> _codec;
  int16_t _mode = kXunoInstantaneousMode;
  std::array<std::optional<ACMEncoderParams>, 2> _decoders;  ///< For 16 and 32 kHz.
};

std::string VersionLine() {
  char version[6] = {};
  KavrelXuno_Version(version);
  return std::string("XUNO\t\t") + version + "\n";
}

}  // namespace

const CodecFamily kXunoFamily{CreateWrapper<ACMWrapperXuno, ACMCodecDB::kXuno16kHz>, VersionLine};

}  // namespace kavrel
