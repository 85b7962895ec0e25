/*
 * Prepares the receive-side audio processing module, runs frames through it, and tells an observer
 * when the voice decision changes. Configure() leaves noise suppression and gain control set but
 * off; ApmProcessRx() asks for their state on each call, so a later switch takes effect with the
 * next frame. UpdateRxVadDetection() relies on the marks the ACM's voice detector puts in a frame,
 * which is why registering an observer turns the detector on. Both share _lastRxVadDecision.
 */
#include "engine/channel/receive_processing.h"

namespace kavrel::engine {

void ReceiveProcessing::Configure() {
  // Warns and goes on, so one refused setting does not keep the later ones from being tried.
  const auto check = [&](int result, EngineError error, const char* what) {
    if (result != 0) _statistics.Warn(error, "%s", what);
  };
  check(_rxAudioProcessing.echo_cancellation()->set_device_sample_rate_hz(48000), ORV_APM_ERROR,
        "Channel::Init() failed to set the device sample rate to 48Kfor far-end AP module");
  // Only a starting rate: ApmProcessRx() changes it to that of the frame.
  check(_rxAudioProcessing.set_sample_rate_hz(8000), ORV_APM_ERROR,
        "Channel::Init() failed to set the sample rate to 8K for far-end AP module");
  check(_rxAudioProcessing.set_num_channels(1, 1), ORV_AUDIO_SETUP_FAILED,
        "Init() failed to set channels for the primary audio stream");
  check(_rxAudioProcessing.set_num_reverse_channels(1), ORV_AUDIO_SETUP_FAILED,
        "Init() failed to set channels for the primary audiostream");
  check(_rxAudioProcessing.high_pass_filter()->Enable(false), ORV_APM_ERROR,
        "Channel::Init() failed to set the high-pass filter forfar-end AP module");
  // Level and mode are chosen even though both parts stay off, so they are in place when one is
  // enabled later.
  check(_rxAudioProcessing.noise_suppression()->set_level(NoiseSuppression::kModerate),
        ORV_APM_ERROR, "Init() failed to set noise reduction level for far-endAP module");
  check(_rxAudioProcessing.noise_suppression()->Enable(false), ORV_APM_ERROR,
        "Init() failed to set noise reduction state for far-endAP module");
  check(_rxAudioProcessing.gain_control()->set_mode(GainControl::kAdaptiveDigital), ORV_APM_ERROR,
        "Init() failed to set AGC mode for far-end AP module");
  check(_rxAudioProcessing.gain_control()->Enable(false), ORV_APM_ERROR,
        "Init() failed to set AGC state for far-end AP module");
}

void ReceiveProcessing::UpdateRxVadDetection(const AudioFrame& frame) {
  _rxVadObserver.Call([&](OrvRxVadObserver& observer) {
    const int decision = frame._vadActivity == kVadActive ? 1 : 0;
    // Stores the new decision and compares the old in one step, so the observer hears of changes
    // only. After a fresh registration the decisions 0, 0, 1 give two calls, for the first 0 and
    // for the 1.
    if (_lastRxVadDecision.exchange(decision) != decision) {
      _trace.DebugInfo("Channel::OnRxVadDetected(vadDecision=%d)", decision);
      observer.OnRxVad(_channelId, decision);
    }
    _trace.Stream("Channel::UpdateRxVadDetection() => vadDecision=%d", decision);
  });
}

void ReceiveProcessing::ApmProcessRx(AudioFrame& frame) {
  if (!_rxAudioProcessing.gain_control()->is_enabled() &&
      !_rxAudioProcessing.noise_suppression()->is_enabled())
    return;
  _trace.Stream("Channel::ApmProcessRx()");
  // The rate is set only when it differs from the frame's. A refusal is traced, and the frame is
  // still handed to the module.
  if (frame._frequencyInHz != _rxAudioProcessing.sample_rate_hz() &&
      _rxAudioProcessing.set_sample_rate_hz(frame._frequencyInHz) != 0) {
    _trace.Warning("AudioProcessingModule::set_sample_rate_hz(_frequencyInHz=%d) => error ",
                   frame._frequencyInHz);
  }
  if (_rxAudioProcessing.ProcessStream(&frame) == AudioProcessing::kUnspecifiedError) {
    _trace.Warning("AudioProcessingModule::ProcessStream() => error");
  }
}

int ReceiveProcessing::RegisterRxVadObserver(OrvRxVadObserver& observer) {
  TraceEntry("RegisterRxVadObserver");
  if (!_rxVadObserver.IsSet()) {
    if (!_acm.ReceiveVADStatus() && _acm.SetReceiveVADStatus(true) != 0) {
      return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                              "RegisterRxVadObserver() failed to enable RX VAD");
    }
    // Reset before the observer goes in, as the playout thread may call it at once. Since -1
    // matches neither decision, the first frame is always reported.
    _lastRxVadDecision = kNothingReported;
  }
  return _rxVadObserver.Register(observer, _statistics, "RegisterRxVadObserver() observer");
}

int ReceiveProcessing::DeRegisterRxVadObserver() {
  TraceEntry("DeRegisterRxVadObserver");
  // The ACM's detector is left on; the next registration finds it so and skips enabling it.
  return _rxVadObserver.DeRegister(_statistics, "DeRegisterRxVadObserver() observer");
}

}  // namespace kavrel::engine
