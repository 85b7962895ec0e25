/*
 * Checks the callers' arguments and joins microphone level steering to digital compression for one
 * channel. Init places a Controller in the AgcInst, and the public functions turn unusable input
 * into -1 before it gets there. AddMic or VirtualMic may change the samples in place and passes
 * them to the analyser; Process then compresses 10 ms at a time and has the level adapter advise
 * the next level from what was analysed. The advice therefore rests on the signal as it was before
 * compression, and the calls must come in that order for the same audio.
 */
#include "audio_processing/agc/gain_control.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "audio_processing/agc/compressor.h"
#include "audio_processing/agc/level_adapter.h"
#include "audio_processing/agc/microphone.h"
#include "audio_processing/utility/library.h"

namespace kavrel {
namespace agc {

constexpr int kMaxTargetLevelDbfs = 31;
constexpr int32_t kLevelLimit = 1 << 26;

// Ties the two halves together.
class Controller {
 public:
  Controller(int32_t minLevel, int32_t maxLevel, AgcMode mode, uint32_t sampleRateHz)
      : _mode(mode),
        _sampleRateHz(sampleRateHz),
        _levels(minLevel, maxLevel, mode == kAgcModeAdaptiveAnalog) {
    if (mode == kAgcModeAdaptiveDigital) {
      // The adapter starts at the top of its range, which for a virtual level would mean full
      // gain, so this mode starts from 0 dB instead.
      _levels.SetLevel(kVirtualLevelUnity);
    }
    _lastDeviceLevel = _levels.DeviceLevel();
    KavrelAgc_ResetCompressor(_compressor, mode == kAgcModeFixedDigital);
  }

  // Whether `samples` are 10 or 20 ms of one band.
  bool Accepts(int samples) const {
    const auto frame = static_cast<int>(FrameSamples());
    // The rate is checked here rather than at initialisation: with an unsupported one, each call
    // that brings audio is refused.
    return apm::IsSupportedRate(_sampleRateHz) && (samples == frame || samples == 2 * frame);
  }

  // None when the length is wrong or a band is missing.
  std::optional<Bands> BandsOf(int16_t* low, int16_t* high, int samples) const {
    if (!Accepts(samples) || low == nullptr || (HasHighBand() && high == nullptr)) {
      return std::nullopt;
    }
    const auto count = static_cast<size_t>(samples);
    // Without a high band its span is empty, whatever pointer the caller passed.
    return Bands{{low, count}, {high, HasHighBand() ? count : 0}};
  }

  // The same, except that two bands may only be 10 ms long.
  std::optional<Bands> MicrophoneBandsOf(int16_t* low, int16_t* high, int samples) const {
    const bool tooLong = HasHighBand() && samples > static_cast<int>(FrameSamples());
    return tooLong ? std::nullopt : BandsOf(low, high, samples);
  }

  KavrelAgc_Config& Config() { return _config; }

  int ApplyConfig() {
    // In fixed mode the gain is counted from the target level, and there is no analog target.
    const bool fixed = _mode == kAgcModeFixedDigital;
    const int gainDb = _config.compressionGaindB + (fixed ? _config.targetLevelDbfs : 0);
    // The defaults, a gain of 9 and a target of 3, give 10 * 5 / 11 + 4 = 8 in the adaptive modes;
    // in fixed mode gain and index are both 9 + 3 = 12. The max keeps a negative gain from taking
    // the adaptive index below 4.
    const int targetIndex = fixed ? gainDb : std::max((gainDb + 1) * 5 / 11, 0) + 4;
    _levels.NarrowTargetZone();
    // A gain outside the table's range is refused before an entry is written, so the former table
    // stays in force.
    return KavrelAgc_BuildGainTable(_compressor.table, gainDb, _config.targetLevelDbfs,
                                    _config.limiterEnable == 1, targetIndex);
  }

  void AddFarEnd(std::span<const int16_t> samples) {
    for (size_t offset = 0; offset < samples.size(); offset += FrameSamples()) {
      KavrelAgc_FeedFarEndDetector(_compressor, samples.subspan(offset, FrameSamples()));
    }
  }

  void AddMicrophone(const Bands& bands) {
    if (const std::optional<int> target = _levels.BoostTarget()) {
      // The boost moves one step per call, so a target of 5 is reached from 0 in five calls and
      // the loudness does not jump. Once the device's own range suffices, it drops to 0 at once.
      _boostIndex += std::clamp(*target - _boostIndex, -1, 1);
      ApplyBoost(bands, _boostIndex);
    } else {
      _boostIndex = 0;
    }
    // Comes after the boost, so that the adapter judges the signal that its own level has
    // produced.
    _microphone.Analyse(bands.low, FrameSamples());
  }

  // Returns the virtual level.
  int32_t AddVirtualMicrophone(const Bands& bands, int32_t deviceLevel) {
    // Judged before the virtual level is applied, or the gain would influence what counts as a low
    // signal.
    _lowLevel = IsLowLevelSignal(bands.low, _sampleRateHz == apm::kNarrowbandRateHz);
    if (deviceLevel != _lastDeviceLevel) {
      _lastDeviceLevel = deviceLevel;
      _levels.SetLevel(kVirtualLevelUnity);
    }
    // The clamp matters when this is called in another mode, where the device's range need not be
    // that of the virtual level.
    const int level =
        ApplyVirtualLevel(bands, std::clamp(_levels.DeviceLevel(), 0, kVirtualLevelMax));
    AddMicrophone(bands);
    return level;
  }

  // Updates `advice`, which comes in holding the present level. False when that is out of range.
  bool Process(const Bands& bands, bool echo, LevelAdvice& advice) {
    // Low frames leave the virtual level alone in adaptive digital mode, so that it does not climb
    // on noise.
    const bool adapts =
        _mode != kAgcModeFixedDigital && (_mode != kAgcModeAdaptiveDigital || !_lowLevel);
    for (size_t offset = 0; offset < bands.low.size(); offset += FrameSamples()) {
      KavrelAgc_Compress(_compressor, bands.Slice(offset, FrameSamples()), _lowLevel);
      if (adapts) {
        // The advice for the first half of 20 ms is the present level for the second; otherwise
        // the adapter would take its own step for the user's. The warning stays set if either half
        // raises it.
        const auto next = _levels.KavrelAgc_AdaptAnalogLevel(advice.level, _microphone, echo);
        if (!next) return false;
        advice = {next->level, advice.clipsAtLowestLevel || next->clipsAtLowestLevel};
      }
      // Done even when nothing adapts, so that the analysed frames keep pace with the compressed
      // ones.
      _microphone.Pop();
    }
    return true;
  }

 private:
  bool HasHighBand() const { return _sampleRateHz == apm::kSplitBandRateHz; }

  size_t FrameSamples() const {
    return _sampleRateHz == apm::kNarrowbandRateHz ? kNarrowbandFrameSamples
                                                   : kWidebandFrameSamples;
  }

  AgcMode _mode;
  uint32_t _sampleRateHz;
  KavrelAgc_Config _config;
  MicrophoneAnalyser _microphone;
  LevelAdapter _levels;
  Compressor _compressor;
  int _boostIndex = 0;
  int32_t _lastDeviceLevel = 0;  // As the virtual microphone saw it.
  // Set by the virtual microphone alone, and holds for the whole of the next Process call.
  bool _lowLevel = false;
};

}  // namespace agc

struct AgcInst {
  // The code stays until the next failure; a success does not clear it.
  int Fail(int16_t error) {
    lastError = error;
    return -1;
  }

  std::optional<agc::Controller> controller;  // Absent until initialised.
  int16_t lastError = 0;
};

namespace {

agc::Controller* ControllerOf(AgcInst* inst) {
  return inst != nullptr && inst->controller ? &*inst->controller : nullptr;
}

// False when a band that is in use has no source.
bool CopyBand(const int16_t* from, std::span<int16_t> to) {
  if (from != nullptr && !to.empty()) {
    // The output may be the input or overlap it, which memcpy does not allow.
    std::memmove(to.data(), from, to.size_bytes());
  }
  return from != nullptr || to.empty();
}

}  // namespace

int KavrelAgc_Create(AgcInst** inst) { return apm::CreateInstance(inst); }

int KavrelAgc_Free(AgcInst* inst) { return apm::FreeInstance(inst); }

int KavrelAgc_Init(AgcInst* inst, int32_t minLevel, int32_t maxLevel, int16_t agcMode,
                   uint32_t fs) {
  if (inst == nullptr || agcMode < kAgcModeUnchanged || agcMode > kAgcModeFixedDigital) return -1;
  if (agcMode == kAgcModeAdaptiveDigital) {
    minLevel = 0;
    maxLevel = agc::kVirtualLevelMax;
  }
  // Replaces a previous controller, and with it all adaptation and settings.
  inst->controller.emplace(minLevel, maxLevel, static_cast<AgcMode>(agcMode), fs);
  if (KavrelAgc_SetConfig(inst, {}) != 0) return inst->Fail(kAgcUnspecifiedError);
  // Tested last, so that a bad range still leaves a configured controller behind.
  return minLevel < maxLevel && maxLevel < agc::kLevelLimit ? 0 : -1;
}

int KavrelAgc_SetConfig(AgcInst* inst, KavrelAgc_Config config) {
  if (inst == nullptr) return -1;
  if (!inst->controller) return inst->Fail(kAgcUninitializedError);
  if (!apm::IsFlag(config.limiterEnable)) return inst->Fail(kAgcBadParameterError);
  KavrelAgc_Config& stored = inst->controller->Config();
  stored.limiterEnable = config.limiterEnable;
  stored.compressionGaindB = config.compressionGaindB;
  if (config.targetLevelDbfs < 0 || config.targetLevelDbfs > agc::kMaxTargetLevelDbfs) {
    return inst->Fail(kAgcBadParameterError);
  }
  stored.targetLevelDbfs = config.targetLevelDbfs;
  // Until this succeeds, the stored settings have no influence on the gain table.
  return inst->controller->ApplyConfig();
}

int KavrelAgc_AddFarend(AgcInst* inst, const int16_t* inFar, int16_t samples) {
  agc::Controller* controller = ControllerOf(inst);
  if (controller == nullptr || inFar == nullptr || !controller->Accepts(samples)) return -1;
  controller->AddFarEnd({inFar, static_cast<size_t>(samples)});
  return 0;
}

int KavrelAgc_AddMic(AgcInst* inst, int16_t* inMic, int16_t* inMicH, int16_t samples) {
  agc::Controller* controller = ControllerOf(inst);
  if (controller == nullptr) return -1;
  const auto bands = controller->MicrophoneBandsOf(inMic, inMicH, samples);
  if (!bands) return -1;
  controller->AddMicrophone(*bands);
  return 0;
}

int KavrelAgc_VirtualMic(AgcInst* inst, int16_t* inNear, int16_t* inNearH, int16_t samples,
                         int32_t micLevelIn, int32_t* micLevelOut) {
  agc::Controller* controller = ControllerOf(inst);
  if (controller == nullptr || micLevelOut == nullptr) return -1;
  const auto bands = controller->MicrophoneBandsOf(inNear, inNearH, samples);
  if (!bands) return -1;
  *micLevelOut = controller->AddVirtualMicrophone(*bands, micLevelIn);
  return 0;
}

int KavrelAgc_Process(AgcInst* inst, const int16_t* inNear, const int16_t* inNearH, int16_t samples,
                      int16_t* out, int16_t* outH, int32_t inMicLevel, int32_t* outMicLevel,
                      int16_t echo, uint8_t* saturationWarning) {
  agc::Controller* controller = ControllerOf(inst);
  if (controller == nullptr || outMicLevel == nullptr || saturationWarning == nullptr) return -1;
  const auto bands = controller->BandsOf(out, outH, samples);
  // From here on the work is done in the output buffers. The low band is copied before the high
  // one is checked, so a call that fails for want of the latter has already written the former.
  if (!bands || !CopyBand(inNear, bands->low) || !CopyBand(inNearH, bands->high)) return -1;
  agc::LevelAdvice advice{.level = inMicLevel, .clipsAtLowestLevel = false};
  // An echo value other than 1 counts as no echo. The level and the warning are written even when
  // the level was out of range; the level is then the caller's own.
  const bool inRange = controller->Process(*bands, echo == 1, advice);
  *outMicLevel = advice.level;
  *saturationWarning = advice.clipsAtLowestLevel ? 1 : 0;
  return inRange ? 0 : -1;
}

int KavrelAgc_GetVersion(char* buffer, int16_t length) {
  return apm::CopyVersionText("AGC 1.7.0", buffer, length);
}

int KavrelAgc_GetErrorCode(const AgcInst* inst) { return inst != nullptr ? inst->lastError : -1; }

}  // namespace kavrel
