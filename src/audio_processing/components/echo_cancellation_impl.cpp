/*
 * Removes echo from the capture bands in place, with one library instance per handle, and records
 * whether any instance found echo. Before each frame the module needs a stream delay and, if drift
 * compensation is on, a drift value. Settings reach the library in two ways: rates through
 * InitializeHandle, the rest through ConfigureHandle. Library failures are turned into module
 * errors by GetHandleError.
 */
#include "audio_processing/components/echo_cancellation_impl.h"

namespace kavrel {
namespace {

constexpr int kMinDeviceRateHz = 8000;
constexpr int kMaxDeviceRateHz = 96000;

AudioProcessing::Statistic ToStatistic(const KavrelAec_Level& level) {
  return {.instant = level.instant,
          .average = level.average,
          .maximum = level.max,
          .minimum = level.min};
}

}  // namespace

int EchoCancellationImpl::ProcessCaptureAudio(AudioBuffer& audio) {
  if (!is_enabled()) return AudioProcessing::kNoError;
  // Checked before any instance runs, so a missing parameter leaves the library's state and the
  // last echo decision alone.
  if (!_module.was_stream_delay_set() || (_compensateDrift && !_driftSet)) {
    return AudioProcessing::kStreamParameterNotSetError;
  }
  bool hasEcho = false;
  const int error = ForEachHandle([&](AecInst* instance, int index) {
    int16_t* low = audio.low_pass_split_data(CaptureChannel(index));
    int16_t* high = audio.high_pass_split_data(CaptureChannel(index));
    // The bands are passed as both input and output, so the result replaces the signal for the
    // components that follow.
    const int result =
        KavrelAec_Process(instance, low, high, low, high, audio.samples_per_split_channel(),
                          static_cast<int16_t>(_module.stream_delay_ms()), _driftSamples);
    // A warning about a stream parameter doesn't stop the frame; the echo status is still read.
    // Any other failure is returned.
    if (result != 0 && GetHandleError(instance) != AudioProcessing::kBadStreamParameterWarning)
      return result;

    int16_t status = 0;
    const int queried = KavrelAec_GetEchoStatus(instance, &status);
    // One instance with echo is enough: statuses 0, 1, 0 give true.
    hasEcho = hasEcho || status == 1;
    return queried;
  });
  _hasEcho = hasEcho;
  // A drift value serves one successful frame. After a failure it stays valid for the next
  // attempt.
  if (error == AudioProcessing::kNoError) _driftSet = false;
  return error;
}

int EchoCancellationImpl::Enable(bool enable) {
  ScopedLock lock(_module.crit());
  // The two echo controls exclude each other. The lock is held over the check and the change, so
  // the check still holds when this one is enabled.
  if (enable && _module.mobile_echo_control()->is_enabled())
    return AudioProcessing::kBadParameterError;
  return EnableComponent(enable);
}

int EchoCancellationImpl::set_device_sample_rate_hz(int rate) {
  if (rate < kMinDeviceRateHz || rate > kMaxDeviceRateHz)
    return AudioProcessing::kBadParameterError;
  // The device rate is an argument of KavrelAec_Init, so a new one takes a fresh initialization
  // and not just a new configuration.
  return Reinitialize(_deviceRateHz, rate);
}

int EchoCancellationImpl::set_stream_drift_samples(int drift) {
  _driftSamples = drift;
  _driftSet = true;
  return AudioProcessing::kNoError;
}

int EchoCancellationImpl::set_suppression_level(SuppressionLevel level) {
  if (level < kLowSuppression || level > kHighSuppression)
    return AudioProcessing::kBadParameterError;
  return Reconfigure(_suppressionLevel, level);
}

int EchoCancellationImpl::GetMetrics(Metrics* metrics) {
  if (metrics == nullptr) return AudioProcessing::kNullPointerError;
  ScopedLock lock(_module.crit());
  // Tested under the lock, so that the component can't be disabled through Enable before handle(0)
  // is used. Only that first handle is measured, even if there are several.
  if (!is_enabled() || !_metricsEnabled) return AudioProcessing::kNotEnabledError;

  *metrics = {};
  KavrelAec_Metrics measured{};
  if (KavrelAec_GetMetrics(handle(0), &measured) != 0) return GetHandleError(handle(0));
  *metrics = {.residual_echo_return_loss = ToStatistic(measured.rerl),
              .echo_return_loss = ToStatistic(measured.erl),
              .echo_return_loss_enhancement = ToStatistic(measured.erle),
              .a_nlp = ToStatistic(measured.aNlp)};
  return AudioProcessing::kNoError;
}

int EchoCancellationImpl::InitializeHandle(AecInst* instance) const {
  return KavrelAec_Init(instance, _module.sample_rate_hz(), _deviceRateHz);
}

int EchoCancellationImpl::ConfigureHandle(AecInst* instance) const {
  // The suppression level is passed as a bare number, so the values of SuppressionLevel must agree
  // with the library's nlpMode.
  return KavrelAec_SetConfig(instance, {.nlpMode = static_cast<int16_t>(_suppressionLevel),
                                        .skewMode = _compensateDrift,
                                        .metricsMode = _metricsEnabled});
}

int EchoCancellationImpl::GetHandleError(AecInst* instance) const {
  // ProcessCaptureAudio relies on the warning having a result of its own here; mapped to the
  // default, it would abort the frame.
  switch (KavrelAec_GetErrorCode(instance)) {
    case kAecUnsupportedFunctionError: return AudioProcessing::kUnsupportedFunctionError;
    case kAecBadParameterError: return AudioProcessing::kBadParameterError;
    case kAecBadParameterWarning: return AudioProcessing::kBadStreamParameterWarning;
    default: return AudioProcessing::kUnspecifiedError;
  }
}

}  // namespace kavrel
