#include "engine/api/interfaces.h"
#include "engine/processing_controls.h"

namespace kavrel::engine {
namespace {

/// One of the level estimator's figures, and what its getter says when it has none.
struct LevelQuery {
  AudioProcessing::Statistic LevelEstimator::Metrics::*which;
  const char* notEnabled;
  const char* failed;
};

constexpr LevelQuery kSpeechLevels = {
    &LevelEstimator::Metrics::speech,
    "GetSpeechMetrics() AudioProcessingModule level metrics is not enabled",
    "GetSpeechMetrics(), AudioProcessingModule level metrics error"};
constexpr LevelQuery kNoiseLevels = {
    &LevelEstimator::Metrics::noise,
    "GetNoiseMetrics() AudioProcessingModule level metrics is notenabled",
    "GetNoiseMetrics(), AudioProcessingModule level metrics error"};

constexpr bool IsRouting(int mode) { return InRange<int>(mode, kRoutingQuietest, kRoutingLoudest); }

class OrvAudioProcessingImpl final : public Api<OrvAudioProcessing> {
 public:
  explicit OrvAudioProcessingImpl(SharedData& shared)
      : Api(shared,
            {"OrvAudioProcessing", "OrvAudioProcessingImpl::OrvAudioProcessingImpl() - ctor",
             "OrvAudioProcessingImpl::~OrvAudioProcessingImpl() - dtor"}) {}

  [[nodiscard]] int SetNsStatus(bool enable, int mode) override {
    TraceCall("SetNsStatus(enable=%d, mode=%d)", enable, mode);
    return WhenInitialized([&] { return Capture().SetNsStatus(enable, mode); });
  }

  [[nodiscard]] int GetNsStatus(bool& enabled, int& mode) override {
    TraceCall("GetNsStatus(enabled=?, mode=?)");
    return WhenInitialized([&] { return Capture().GetNsStatus(enabled, mode); });
  }

  [[nodiscard]] int SetAgcStatus(bool enable, int mode) override {
    TraceCall("SetAgcStatus(enable=%d, mode=%d)", enable, mode);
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

  [[nodiscard]] int GetAgcStatus(bool& enabled, int& mode) override {
    TraceCall("GetAgcStatus(enabled=?, mode=?)");
    return WhenInitialized([&] { return Capture().GetAgcStatus(enabled, mode); });
  }

  [[nodiscard]] int SetAgcConfig(AgcConfig config) override {
    TraceCall("SetAgcConfig()");
    return WhenInitialized([&] { return Capture().SetAgcConfig(config); });
  }

  [[nodiscard]] int GetAgcConfig(AgcConfig& config) override {
    TraceCall("GetAgcConfig(config=?)");
    return WhenInitialized([&] { return Capture().GetAgcConfig(config); });
  }

  [[nodiscard]] int SetEcStatus(bool enable, int mode) override {
    const CallName call = TraceCall("SetEcStatus(enable=%d, mode=%d)", enable, mode);
    return WhenInitialized([&] {
      if (!InRange<int>(mode, kEchoKeepMode, kEchoMobileControl)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid EC mode");
      }
      const bool full =
          mode == kEchoKeepMode ? _fullCancellerChosen.load() : mode != kEchoMobileControl;
      const char* const fault = full ? SwitchFullCanceller(enable, mode == kEchoForMeetings)
                                     : SwitchMobileControl(enable);
      if (fault) return Refuse(ORV_APM_ERROR, call, fault);
      _fullCancellerChosen = full;
      return 0;
    });
  }

  [[nodiscard]] int GetEcStatus(bool& enabled, int& mode) override {
    TraceCall("GetEcStatus()");
    return WhenInitialized([&] {
      const bool full = _fullCancellerChosen;
      mode = full ? kEchoFullCanceller : kEchoMobileControl;
      enabled = full ? Echo().is_enabled() : MobileEcho().is_enabled();
      _trace.StateInfo("GetEcStatus() => enabled=%i, mode=%i", enabled, mode);
      return 0;
    });
  }

  [[nodiscard]] int SetAECMMode(int mode, bool enableCNG) override {
    const CallName call = TraceCall("SetAECMMode(mode = %d)", mode);
    return WhenInitialized([&] {
      if (!IsRouting(mode) ||
          MobileEcho().set_routing_mode(static_cast<MobileEchoControl::RoutingMode>(mode)) != 0) {
        return Refuse(ORV_APM_ERROR, call, "failed to set AECM routing mode");
      }
      if (MobileEcho().enable_comfort_noise(enableCNG) == 0) return 0;
      return Refuse(ORV_APM_ERROR, call, "failed to set comfort noise state for AECM");
    });
  }

  [[nodiscard]] int GetAECMMode(int& mode, bool& enabledCNG) override {
    const CallName call = TraceCall("GetAECMMode(mode=?)");
    return WhenInitialized([&] {
      enabledCNG = MobileEcho().is_comfort_noise_enabled();
      mode = MobileEcho().routing_mode();
      return IsRouting(mode) ? 0 : Refuse(ORV_APM_ERROR, call, "invalid EC mode");
    });
  }

  [[nodiscard]] int SetRxNsStatus(int channel, bool enable, int mode) override {
    const CallName call =
        TraceCall("SetRxNsStatus(channel=%d, enable=%d, mode=%d)", channel, enable, mode);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().Controls().SetNsStatus(enable, mode);
    });
  }

  [[nodiscard]] int GetRxNsStatus(int channel, bool& enabled, int& mode) override {
    const CallName call = TraceCall("GetRxNsStatus(channel=%d, enable=?, mode=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().Controls().GetNsStatus(enabled, mode);
    });
  }

  [[nodiscard]] int SetRxAgcStatus(int channel, bool enable, int mode) override {
    const CallName call =
        TraceCall("SetRxAgcStatus(channel=%d, enable=%d, mode=%d)", channel, enable, mode);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().Controls().SetAgcStatus(enable, mode);
    });
  }

  [[nodiscard]] int GetRxAgcStatus(int channel, bool& enabled, int& mode) override {
    const CallName call = TraceCall("GetRxAgcStatus(channel=%d, enable=?, mode=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().Controls().GetAgcStatus(enabled, mode);
    });
  }

  [[nodiscard]] int SetRxAgcConfig(int channel, AgcConfig config) override {
    const CallName call = TraceCall("SetRxAgcConfig(channel=%d)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().Controls().SetAgcConfig(config);
    });
  }

  [[nodiscard]] int GetRxAgcConfig(int channel, AgcConfig& config) override {
    const CallName call = TraceCall("GetRxAgcConfig(channel=%d)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().Controls().GetAgcConfig(config);
    });
  }

  [[nodiscard]] int RegisterRxVadObserver(int channel, OrvRxVadObserver& observer) override {
    const CallName call = TraceCall("RegisterRxVadObserver()");
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().RegisterRxVadObserver(observer);
    });
  }

  [[nodiscard]] int DeRegisterRxVadObserver(int channel) override {
    const CallName call = TraceCall("DeRegisterRxVadObserver()");
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().Processing().DeRegisterRxVadObserver();
    });
  }

  [[nodiscard]] int VoiceActivityIndicator(int channel) override {
    const CallName call = TraceCall("VoiceActivityIndicator(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Send().VoiceActivityIndicator(); });
  }

  [[nodiscard]] int SetMetricsStatus(bool enable) override {
    const CallName call = TraceCall("SetMetricsStatus(enable=%d)", enable);
    return WhenInitialized([&] {
      if (Levels().Enable(enable) == 0 && Echo().enable_metrics(enable) == 0) return 0;
      return Refuse(ORV_APM_ERROR, call, "unable to set metrics mode");
    });
  }

  [[nodiscard]] int GetMetricsStatus(bool& enabled) override {
    const CallName call = TraceCall("GetMetricsStatus(enabled=?)");
    return WhenInitialized([&] {
      if (Levels().is_enabled() != Echo().are_metrics_enabled()) {
        return Refuse(ORV_APM_ERROR, call, "level mode and echo mode are not the same");
      }
      enabled = Levels().is_enabled();
      _trace.StateInfo("GetMetricsStatus() => enabled=%d", enabled);
      return 0;
    });
  }

  [[nodiscard]] int GetSpeechMetrics(int& levelTx, int& levelRx) override {
    return GetLevels(TraceCall("GetSpeechMetrics(levelTx=?, levelRx=?)"), kSpeechLevels, levelTx,
                     levelRx);
  }

  [[nodiscard]] int GetNoiseMetrics(int& levelTx, int& levelRx) override {
    return GetLevels(TraceCall("GetNoiseMetrics(levelTx=?, levelRx=?)"), kNoiseLevels, levelTx,
                     levelRx);
  }

  [[nodiscard]] int GetEchoMetrics(int& erl, int& erle, int& rerl, int& aNlp) override {
    TraceCall("GetEchoMetrics(ERL=?, ERLE=?, RERL=?, A_NLP=?)");
    return WhenInitialized([&] {
      if (!Echo().is_enabled()) {
        _statistics.Warn(ORV_APM_ERROR,
                         "GetEchoMetrics() AudioProcessingModule echo metrics is notenabled");
        return -1;
      }
      EchoCancellation::Metrics metrics;
      if (Echo().GetMetrics(&metrics) != 0)
        return _trace.Fail("GetEchoMetrics(), AudioProcessingModule echo metricserror");
      erl = metrics.echo_return_loss.instant;
      erle = metrics.echo_return_loss_enhancement.instant;
      rerl = metrics.residual_echo_return_loss.instant;
      aNlp = metrics.a_nlp.instant;
      _trace.StateInfo("GetEchoMetrics() => ERL=%d, ERLE=%d, RERL=%d, A_NLP=%d", erl, erle, rerl,
                       aNlp);
      return 0;
    });
  }

  [[nodiscard]] int StartDebugRecording(const char* fileNameUTF8) override {
    TraceCall("StartDebugRecording()");
    return WhenInitialized([&] { return Module().StartDebugRecording(fileNameUTF8); });
  }

  [[nodiscard]] int StopDebugRecording() override {
    TraceCall("StopDebugRecording()");
    return WhenInitialized([&] { return Module().StopDebugRecording(); });
  }

  [[nodiscard]] int SetTypingDetectionStatus(bool enable) override {
    const CallName call = TraceCall("SetTypingDetectionStatus()");
    return WhenInitialized([&] {
      VoiceDetection& voice = *Module().voice_detection();
      if (voice.Enable(enable) != 0) return FailWithWarning(call, "failed to set VAD state");
      if (voice.set_likelihood(VoiceDetection::kHighLikelihood) == 0) return 0;
      return FailWithWarning(call, "failed to set VAD likelihood to high");
    });
  }

  [[nodiscard]] int GetTypingDetectionStatus(bool& enabled) override {
    TraceCall("GetTypingDetectionStatus()");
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

  int GetLevels(const CallName& call, const LevelQuery& query, int& levelTx, int& levelRx) const {
    return WhenInitialized([&] {
      if (!Levels().is_enabled()) {
        _statistics.Warn(ORV_APM_ERROR, "%s", query.notEnabled);
        return -1;
      }
      LevelEstimator::Metrics capture;
      LevelEstimator::Metrics reverse;
      if (Levels().GetMetrics(&capture, &reverse) != 0) return _trace.Fail("%s", query.failed);
      levelTx = (capture.*query.which).instant;
      levelRx = (reverse.*query.which).instant;
      _trace.StateInfo("%s() => levelTx=%d, levelRx=%d", call.Text(), levelTx, levelRx);
      return 0;
    });
  }

  int FailWithWarning(const CallName& call, const char* why) const {
    _statistics.Warn(ORV_APM_ERROR, "%s() %s", call.Text(), why);
    return -1;
  }

  std::atomic<bool> _fullCancellerChosen = true;
};

}  // namespace

ApiPtr<OrvAudioProcessing> MakeAudioProcessingApi(SharedData& shared) {
  return std::make_unique<OrvAudioProcessingImpl>(shared);
}

}  // namespace kavrel::engine
