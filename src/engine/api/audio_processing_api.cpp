#include "engine/api/interfaces.h"
#include "engine/processing_controls.h"

namespace kavrel::engine {
namespace {

constexpr bool IsRouting(int mode) { return InRange<int>(mode, kRoutingQuietest, kRoutingLoudest); }

class OrvAudioProcessingImpl final : public Api<OrvAudioProcessing> {
 public:
  explicit OrvAudioProcessingImpl(SharedData& shared) : Api(shared, "OrvAudioProcessing") {}

  int SetNsStatus(bool enable, int mode) override {
    _trace.ApiCall("SetNsStatus(enable=%d, mode=%d)", enable, mode);
    return WhenInitialized([&] { return Capture().SetNsStatus(enable, mode); });
  }

  int GetNsStatus(bool& enabled, int& mode) override {
    _trace.ApiCall("GetNsStatus(enabled=?, mode=?)");
    return WhenInitialized([&] { return Capture().GetNsStatus(enabled, mode); });
  }

  int SetAgcStatus(bool enable, int mode) override {
    _trace.ApiCall("SetAgcStatus(enable=%d, mode=%d)", enable, mode);
    return WhenInitialized([&] {
      if (Capture().SetAgcStatus(enable, mode) != 0) return -1;
      // The adaptive modes need the device to report the microphone's volume.
      if (Module().gain_control()->mode() != GainControl::kFixedDigital &&
          _shared.Device().SetAGC(enable) != 0) {
        _statistics.Warn(ORV_AUDIO_DEVICE_MODULE_ERROR, "SetAgcStatus() failed to set Agc mode");
      }
      return 0;
    });
  }

  int GetAgcStatus(bool& enabled, int& mode) override {
    _trace.ApiCall("GetAgcStatus(enabled=?, mode=?)");
    return WhenInitialized([&] { return Capture().GetAgcStatus(enabled, mode); });
  }

  int SetAgcConfig(AgcConfig config) override {
    _trace.ApiCall("SetAgcConfig()");
    return WhenInitialized([&] { return Capture().SetAgcConfig(config); });
  }

  int GetAgcConfig(AgcConfig& config) override {
    _trace.ApiCall("GetAgcConfig(config=?)");
    return WhenInitialized([&] { return Capture().GetAgcConfig(config); });
  }

  int SetEcStatus(bool enable, int mode) override {
    _trace.ApiCall("SetEcStatus(enable=%d, mode=%d)", enable, mode);
    return WhenInitialized([&] {
      if (!InRange<int>(mode, kEchoKeepMode, kEchoMobileControl)) {
        return Refuse(ORV_INVALID_ARGUMENT, "SetEcStatus", "invalid EC mode");
      }
      const bool full =
          mode == kEchoKeepMode ? _fullCancellerChosen.load() : mode != kEchoMobileControl;
      const char* const fault = full ? SwitchFullCanceller(enable, mode == kEchoForMeetings)
                                     : SwitchMobileControl(enable);
      if (fault) return Refuse(ORV_APM_ERROR, "SetEcStatus", fault);
      _fullCancellerChosen = full;
      return 0;
    });
  }

  int GetEcStatus(bool& enabled, int& mode) override {
    _trace.ApiCall("GetEcStatus()");
    return WhenInitialized([&] {
      const bool full = _fullCancellerChosen;
      mode = full ? kEchoFullCanceller : kEchoMobileControl;
      enabled = full ? Echo().is_enabled() : MobileEcho().is_enabled();
      _trace.StateInfo("GetEcStatus() => enabled=%i, mode=%i", enabled, mode);
      return 0;
    });
  }

  int SetAECMMode(int mode, bool enableCNG) override {
    _trace.ApiCall("SetAECMMode(mode = %d)", mode);
    return WhenInitialized([&] {
      if (!IsRouting(mode) ||
          MobileEcho().set_routing_mode(static_cast<MobileEchoControl::RoutingMode>(mode)) != 0) {
        return Refuse(ORV_APM_ERROR, "SetAECMMode", "failed to set AECM routing mode");
      }
      if (MobileEcho().enable_comfort_noise(enableCNG) == 0) return 0;
      return Refuse(ORV_APM_ERROR, "SetAECMMode", "failed to set comfort noise state for AECM");
    });
  }

  int GetAECMMode(int& mode, bool& enabledCNG) override {
    _trace.ApiCall("GetAECMMode(mode=?)");
    return WhenInitialized([&] {
      enabledCNG = MobileEcho().is_comfort_noise_enabled();
      mode = MobileEcho().routing_mode();
      return IsRouting(mode) ? 0 : Refuse(ORV_APM_ERROR, "GetAECMMode", "invalid EC mode");
    });
  }

  int SetRxNsStatus(int channel, bool enable, int mode) override {
    _trace.ApiCall("SetRxNsStatus(channel=%d, enable=%d, mode=%d)", channel, enable, mode);
    return WithChannel(channel, "SetRxNsStatus", [&](Channel& c) {
      return c.Playout().Processing().Controls().SetNsStatus(enable, mode);
    });
  }

  int GetRxNsStatus(int channel, bool& enabled, int& mode) override {
    _trace.ApiCall("GetRxNsStatus(channel=%d, enable=?, mode=?)", channel);
    return WithChannel(channel, "GetRxNsStatus", [&](Channel& c) {
      return c.Playout().Processing().Controls().GetNsStatus(enabled, mode);
    });
  }

  int SetRxAgcStatus(int channel, bool enable, int mode) override {
    _trace.ApiCall("SetRxAgcStatus(channel=%d, enable=%d, mode=%d)", channel, enable, mode);
    return WithChannel(channel, "SetRxAgcStatus", [&](Channel& c) {
      return c.Playout().Processing().Controls().SetAgcStatus(enable, mode);
    });
  }

  int GetRxAgcStatus(int channel, bool& enabled, int& mode) override {
    _trace.ApiCall("GetRxAgcStatus(channel=%d, enable=?, mode=?)", channel);
    return WithChannel(channel, "GetRxAgcStatus", [&](Channel& c) {
      return c.Playout().Processing().Controls().GetAgcStatus(enabled, mode);
    });
  }

  int SetRxAgcConfig(int channel, AgcConfig config) override {
    _trace.ApiCall("SetRxAgcConfig(channel=%d)", channel);
    return WithChannel(channel, "SetRxAgcConfig", [&](Channel& c) {
      return c.Playout().Processing().Controls().SetAgcConfig(config);
    });
  }

  int GetRxAgcConfig(int channel, AgcConfig& config) override {
    _trace.ApiCall("GetRxAgcConfig(channel=%d)", channel);
    return WithChannel(channel, "GetRxAgcConfig", [&](Channel& c) {
      return c.Playout().Processing().Controls().GetAgcConfig(config);
    });
  }

  int RegisterRxVadObserver(int channel, OrvRxVadObserver& observer) override {
    _trace.ApiCall("RegisterRxVadObserver()");
    return WithChannel(channel, "RegisterRxVadObserver", [&](Channel& c) {
      return c.Playout().Processing().RegisterRxVadObserver(observer);
    });
  }

  int DeRegisterRxVadObserver(int channel) override {
    _trace.ApiCall("DeRegisterRxVadObserver()");
    return WithChannel(channel, "DeRegisterRxVadObserver", [&](Channel& c) {
      return c.Playout().Processing().DeRegisterRxVadObserver();
    });
  }

  int VoiceActivityIndicator(int channel) override {
    _trace.ApiCall("VoiceActivityIndicator(channel=%d)", channel);
    return WithChannel(channel, "VoiceActivityIndicator",
                       [&](Channel& c) { return c.Send().VoiceActivityIndicator(); });
  }

  int SetMetricsStatus(bool enable) override {
    _trace.ApiCall("SetMetricsStatus(enable=%d)", enable);
    return WhenInitialized([&] {
      if (Levels().Enable(enable) == 0 && Echo().enable_metrics(enable) == 0) return 0;
      return Refuse(ORV_APM_ERROR, "SetMetricsStatus", "unable to set metrics mode");
    });
  }

  int GetMetricsStatus(bool& enabled) override {
    _trace.ApiCall("GetMetricsStatus(enabled=?)");
    return WhenInitialized([&] {
      if (Levels().is_enabled() != Echo().are_metrics_enabled()) {
        return Refuse(ORV_APM_ERROR, "GetMetricsStatus",
                      "level mode and echo mode are not the same");
      }
      enabled = Levels().is_enabled();
      _trace.StateInfo("GetMetricsStatus() => enabled=%d", enabled);
      return 0;
    });
  }

  int GetSpeechMetrics(int& levelTx, int& levelRx) override {
    return GetLevels("GetSpeechMetrics", &LevelEstimator::Metrics::speech, levelTx, levelRx);
  }

  int GetNoiseMetrics(int& levelTx, int& levelRx) override {
    return GetLevels("GetNoiseMetrics", &LevelEstimator::Metrics::noise, levelTx, levelRx);
  }

  int GetEchoMetrics(int& erl, int& erle, int& rerl, int& aNlp) override {
    _trace.ApiCall("GetEchoMetrics(ERL=?, ERLE=?, RERL=?, A_NLP=?)");
    return WhenInitialized([&] {
      if (!Echo().is_enabled())
        return FailWithWarning("GetEchoMetrics",
                               "AudioProcessingModule echo metrics is not enabled");
      EchoCancellation::Metrics metrics;
      if (Echo().GetMetrics(&metrics) != 0)
        return _trace.Fail("GetEchoMetrics(), AudioProcessingModule echo metrics error");
      erl = metrics.echo_return_loss.instant;
      erle = metrics.echo_return_loss_enhancement.instant;
      rerl = metrics.residual_echo_return_loss.instant;
      aNlp = metrics.a_nlp.instant;
      _trace.StateInfo("GetEchoMetrics() => ERL=%d, ERLE=%d, RERL=%d, A_NLP=%d", erl, erle, rerl,
                       aNlp);
      return 0;
    });
  }

  int StartDebugRecording(const char* fileNameUTF8) override {
    _trace.ApiCall("StartDebugRecording()");
    return WhenInitialized([&] { return Module().StartDebugRecording(fileNameUTF8); });
  }

  int StopDebugRecording() override {
    _trace.ApiCall("StopDebugRecording()");
    return WhenInitialized([&] { return Module().StopDebugRecording(); });
  }

  int SetTypingDetectionStatus(bool enable) override {
    _trace.ApiCall("SetTypingDetectionStatus()");
    constexpr const char* kCall = "SetTypingDetectionStatus";
    return WhenInitialized([&] {
      VoiceDetection& voice = *Module().voice_detection();
      if (voice.Enable(enable) != 0) return FailWithWarning(kCall, "failed to set VAD state");
      if (voice.set_likelihood(VoiceDetection::kHighLikelihood) == 0) return 0;
      return FailWithWarning(kCall, "failed to set VAD likelihood to high");
    });
  }

  int GetTypingDetectionStatus(bool& enabled) override {
    _trace.ApiCall("GetTypingDetectionStatus()");
    return WhenInitialized([&] {
      enabled = Module().voice_detection()->is_enabled();
      return 0;
    });
  }

 private:
  AudioProcessing& Module() const { return _shared.Processing(); }
  EchoCancellation& Echo() const { return *Module().echo_cancellation(); }
  MobileEchoControl& MobileEcho() const { return *Module().mobile_echo_control(); }
  LevelEstimator& Levels() const { return *Module().level_estimator(); }
  ProcessingControls Capture() const {
    return {ProcessingControls::Side::kCapture, Module(), _trace, _statistics};
  }

  // The two echo controls exclude each other. These return what failed, or null.

  const char* SwitchFullCanceller(bool enable, bool highSuppression) const {
    if (enable && MobileEcho().is_enabled()) {
      _statistics.Warn(ORV_APM_ERROR, "SetEcStatus() disable AECM before enabling AEC");
      if (MobileEcho().Enable(false) != 0) return "failed to disable AECM";
    }
    if (Echo().Enable(enable) != 0) return "failed to set AEC state";
    if (Echo().enable_drift_compensation(false) != 0) return "failed to disable drift compensation";
    if (Echo().set_suppression_level(highSuppression ? EchoCancellation::kHighSuppression
                                                     : EchoCancellation::kModerateSuppression) == 0)
      return nullptr;
    return highSuppression ? "failed to set aggressiveness to high"
                           : "failed to set aggressiveness to moderate";
  }

  const char* SwitchMobileControl(bool enable) const {
    if (enable && Echo().is_enabled()) {
      _statistics.Warn(ORV_APM_ERROR, "SetEcStatus() disable AEC before enabling AECM");
      if (Echo().Enable(false) != 0) return "failed to disable AEC";
    }
    return MobileEcho().Enable(enable) == 0 ? nullptr : "failed to set AECM state";
  }

  int GetLevels(const char* call, AudioProcessing::Statistic LevelEstimator::Metrics::*which,
                int& levelTx, int& levelRx) const {
    _trace.ApiCall("%s(levelTx=?, levelRx=?)", call);
    return WhenInitialized([&] {
      if (!Levels().is_enabled())
        return FailWithWarning(call, "AudioProcessingModule level metrics is not enabled");
      LevelEstimator::Metrics capture;
      LevelEstimator::Metrics reverse;
      if (Levels().GetMetrics(&capture, &reverse) != 0)
        return _trace.Fail("%s(), AudioProcessingModule level metrics error", call);
      levelTx = (capture.*which).instant;
      levelRx = (reverse.*which).instant;
      _trace.StateInfo("%s() => levelTx=%d, levelRx=%d", call, levelTx, levelRx);
      return 0;
    });
  }

  int FailWithWarning(const char* call, const char* why) const {
    _statistics.Warn(ORV_APM_ERROR, "%s() %s", call, why);
    return -1;
  }

  std::atomic<bool> _fullCancellerChosen = true;
};

}  // namespace

ApiPtr<OrvAudioProcessing> MakeAudioProcessingApi(SharedData& shared) {
  return std::make_unique<OrvAudioProcessingImpl>(shared);
}

}  // namespace kavrel::engine
