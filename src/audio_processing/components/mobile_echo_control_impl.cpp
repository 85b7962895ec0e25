#include "audio_processing/components/mobile_echo_control_impl.h"

#include <cstring>

namespace kavrel {

int MobileEchoControlImpl::Initialize() {
  if (is_enabled() && _module.sample_rate_hz() == apm::kSplitBandRateHz)
    return AudioProcessing::kBadSampleRateError;
  return EchoComponent::Initialize();
}

int MobileEchoControlImpl::ProcessCaptureAudio(AudioBuffer& audio) {
  if (is_enabled() && !_module.was_stream_delay_set())
    return AudioProcessing::kStreamParameterNotSetError;
  return ForEachHandle([&](AecmInst* instance, int index) {
    int16_t* low = audio.low_pass_split_data(CaptureChannel(index));
    const int16_t* reference = audio.low_pass_reference(CaptureChannel(index));
    return KavrelAecm_Process(
        instance, reference != nullptr ? reference : low, reference != nullptr ? low : nullptr, low,
        audio.samples_per_split_channel(), static_cast<int16_t>(_module.stream_delay_ms()));
  });
}

int MobileEchoControlImpl::Enable(bool enable) {
  ScopedLock lock(_module.crit());
  if (enable && _module.echo_cancellation()->is_enabled())
    return AudioProcessing::kBadParameterError;
  return EnableComponent(enable);
}

int MobileEchoControlImpl::set_routing_mode(RoutingMode mode) {
  if (mode < kQuietestRouting || mode > kLoudestRouting) return AudioProcessing::kBadParameterError;
  return Reconfigure(_routingMode, mode);
}

int MobileEchoControlImpl::SetEchoPath(const void* echoPath, size_t sizeBytes) {
  if (echoPath == nullptr) return AudioProcessing::kNullPointerError;
  if (sizeBytes != kEchoPathSizeBytes) return AudioProcessing::kBadParameterError;
  ScopedLock lock(_module.crit());
  std::memcpy(_externalEchoPath.emplace().data(), echoPath, sizeBytes);
  return Initialize();
}

int MobileEchoControlImpl::GetEchoPath(void* echoPath, size_t sizeBytes) const {
  if (echoPath == nullptr) return AudioProcessing::kNullPointerError;
  if (sizeBytes != kEchoPathSizeBytes) return AudioProcessing::kBadParameterError;
  ScopedLock lock(_module.crit());
  if (!is_enabled()) return AudioProcessing::kNotEnabledError;

  EchoPath path{};  // The caller's bytes need not be aligned.
  if (KavrelAecm_GetEchoPath(handle(0), path.data(), sizeBytes) != 0)
    return GetHandleError(handle(0));
  std::memcpy(echoPath, path.data(), sizeBytes);
  return AudioProcessing::kNoError;
}

int MobileEchoControlImpl::InitializeHandle(AecmInst* instance) const {
  const int result = KavrelAecm_Init(instance, _module.sample_rate_hz());
  if (result != 0 || !_externalEchoPath) return result;
  return KavrelAecm_InitEchoPath(instance, _externalEchoPath->data(), kEchoPathSizeBytes);
}

int MobileEchoControlImpl::ConfigureHandle(AecmInst* instance) const {
  return KavrelAecm_SetConfig(
      instance, {.cngMode = _comfortNoise, .echoMode = static_cast<int16_t>(_routingMode)});
}

int MobileEchoControlImpl::GetHandleError(AecmInst* instance) const {
  switch (KavrelAecm_GetErrorCode(instance)) {
    case kAecUnsupportedFunctionError: return AudioProcessing::kUnsupportedFunctionError;
    case kAecNullPointerError: return AudioProcessing::kNullPointerError;
    case kAecBadParameterError: return AudioProcessing::kBadParameterError;
    case kAecmBadParameterWarning: return AudioProcessing::kBadStreamParameterWarning;
    default: return AudioProcessing::kUnspecifiedError;
  }
}

}  // namespace kavrel
