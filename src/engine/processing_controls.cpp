#include "engine/processing_controls.h"

#include <optional>

namespace kavrel::engine {
namespace {

using Side = ProcessingControls::Side;

std::optional<NoiseSuppression::Level> ToLevel(int mode, NoiseSuppression::Level current) {
  switch (mode) {
    case kNoiseKeepMode: return current;
    case kNoiseLow: return NoiseSuppression::kLow;
    case kNoiseStandard:
    case kNoiseModerate: return NoiseSuppression::kModerate;
    case kNoiseForMeetings:
    case kNoiseHigh: return NoiseSuppression::kHigh;
    case kNoiseVeryHigh: return NoiseSuppression::kVeryHigh;
    default: return std::nullopt;
  }
}

std::optional<int> FromLevel(NoiseSuppression::Level level) {
  switch (level) {
    case NoiseSuppression::kLow: return kNoiseLow;
    case NoiseSuppression::kModerate: return kNoiseModerate;
    case NoiseSuppression::kHigh: return kNoiseHigh;
    case NoiseSuppression::kVeryHigh: return kNoiseVeryHigh;
  }
  return std::nullopt;
}

// Received audio has no microphone whose volume analog control could move.
std::optional<GainControl::Mode> ToGainMode(int mode, GainControl::Mode current, Side side) {
  const bool capture = side == Side::kCapture;
  switch (mode) {
    case kGainKeepMode: return current;
    case kGainStandard:
      return capture ? GainControl::kAdaptiveAnalog : GainControl::kAdaptiveDigital;
    case kGainAdaptiveAnalog:
      return capture ? std::optional(GainControl::kAdaptiveAnalog) : std::nullopt;
    case kGainAdaptiveDigital: return GainControl::kAdaptiveDigital;
    case kGainFixedDigital: return GainControl::kFixedDigital;
    default: return std::nullopt;
  }
}

std::optional<int> FromGainMode(GainControl::Mode mode) {
  switch (mode) {
    case GainControl::kAdaptiveAnalog: return kGainAdaptiveAnalog;
    case GainControl::kAdaptiveDigital: return kGainAdaptiveDigital;
    case GainControl::kFixedDigital: return kGainFixedDigital;
  }
  return std::nullopt;
}

}  // namespace

ProcessingControls::ProcessingControls(Side side, AudioProcessing& module, const Tracer& trace,
                                       Statistics& statistics)
    : _side(side),
      _rx(side == Side::kReceive ? "Rx" : ""),
      _noise(*module.noise_suppression()),
      _gain(*module.gain_control()),
      _trace(trace),
      _statistics(statistics) {}

int ProcessingControls::SetNsStatus(bool enable, int mode) {
  if (!Capturing()) _trace.DebugInfo("Channel::SetRxNsStatus(enable=%d, mode=%d)", enable, mode);
  const auto level = ToLevel(mode, _noise.level());
  if (!level) return _statistics.Fail(ORV_INVALID_ARGUMENT, "Set%sNsStatus() invalid Ns mode", _rx);
  if (_noise.set_level(*level) != 0) {
    return _statistics.Fail(ORV_APM_ERROR, "Set%sNsStatus() failed to set Ns mode", _rx);
  }
  if (_noise.Enable(enable) != 0) {
    return _statistics.Fail(ORV_APM_ERROR, "Set%sNsStatus() failed to set Ns state", _rx);
  }
  return 0;
}

int ProcessingControls::GetNsStatus(bool& enabled, int& mode) const {
  if (!Capturing()) _trace.DebugInfo("Channel::GetRxNsStatus(enable=?, mode=?)");
  enabled = _noise.is_enabled();
  const auto current = FromLevel(_noise.level());
  if (!current) return _statistics.Fail(ORV_APM_ERROR, "Get%sNsStatus() invalid Ns mode", _rx);
  mode = *current;
  _trace.StateInfo(Capturing() ? "GetNsStatus() => enabled=% d, mode=%d"
                               : "GetRxNsStatus() => enabled=%d, mode=%d",
                   enabled, mode);
  return 0;
}

int ProcessingControls::SetAgcStatus(bool enable, int mode) {
  if (!Capturing()) _trace.DebugInfo("Channel::SetRxAgcStatus(enable=%d, mode=%d)", enable, mode);
  const auto gainMode = ToGainMode(mode, _gain.mode(), _side);
  if (!gainMode) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "Set%sAgcStatus() invalid Agc mode", _rx);
  }
  if (_gain.set_mode(*gainMode) != 0) {
    return _statistics.Fail(ORV_APM_ERROR, "Set%sAgcStatus() failed to set Agc mode", _rx);
  }
  if (_gain.Enable(enable) != 0) {
    return _statistics.Fail(ORV_APM_ERROR, "Set%sAgcStatus() failed to set Agc state", _rx);
  }
  return 0;
}

int ProcessingControls::GetAgcStatus(bool& enabled, int& mode) const {
  if (!Capturing()) _trace.DebugInfo("Channel::GetRxAgcStatus(enable=?, mode=?)");
  enabled = _gain.is_enabled();
  const auto current = FromGainMode(_gain.mode());
  if (!current) return _statistics.Fail(ORV_APM_ERROR, "Get%sAgcStatus() invalid Agc mode", _rx);
  mode = *current;
  _trace.StateInfo("Get%sAgcStatus() => enabled=%d, mode=%d", _rx, enabled, mode);
  return 0;
}

int ProcessingControls::SetAgcConfig(const AgcConfig& config) {
  if (!Capturing()) _trace.DebugInfo("Channel::SetRxAgcConfig()");
  // The two sides space their texts differently.
  if (_gain.set_target_level_dbfs(config.targetLeveldBOv) != 0) {
    return _statistics.Fail(
        ORV_APM_ERROR,
        Capturing() ? "SetAgcConfig() failed to set target peak |level| (or envelope) of the Agc"
                    : "SetRxAgcConfig() failed to set target peak |level|(or envelope) of the Agc");
  }
  if (_gain.set_compression_gain_db(config.digitalCompressionGaindB) != 0) {
    return _statistics.Fail(ORV_APM_ERROR,
                            Capturing() ? "SetAgcConfig() failed to set the range in |gain|the "
                                          "digital compression stage may apply"
                                        : "SetRxAgcConfig() failed to set the range in |gain| the "
                                          "digital compression stage may apply");
  }
  if (_gain.enable_limiter(config.limiterEnable) != 0) {
    return _statistics.Fail(ORV_APM_ERROR,
                            "Set%sAgcConfig() failed to set hard limiter to the signal", _rx);
  }
  return 0;
}

int ProcessingControls::GetAgcConfig(AgcConfig& config) const {
  if (!Capturing()) _trace.DebugInfo("Channel::GetRxAgcConfig(config=%%?)");
  config.targetLeveldBOv = static_cast<unsigned short>(_gain.target_level_dbfs());
  config.digitalCompressionGaindB = static_cast<unsigned short>(_gain.compression_gain_db());
  config.limiterEnable = _gain.is_limiter_enabled();
  _trace.StateInfo(
      "Get%sAgcConfig() => targetLeveldBOv=%u, digitalCompressionGaindB=%u, limiterEnable=%d", _rx,
      config.targetLeveldBOv, config.digitalCompressionGaindB, config.limiterEnable);
  return 0;
}

}  // namespace kavrel::engine
