#include "audio_processing/components/noise_suppression_impl.h"

namespace kavrel {

int NoiseSuppressionImpl::ProcessCaptureAudio(AudioBuffer& audio) {
  return ForEachHandle([&](NsInst* instance, int channel) {
    int16_t* low = audio.low_pass_split_data(channel);
    int16_t* high = audio.high_pass_split_data(channel);
    return KavrelNs_Process(instance, low, high, low, high);
  });
}

int NoiseSuppressionImpl::set_level(Level level) {
  if (level < kLow || level > kVeryHigh) return AudioProcessing::kBadParameterError;
  return Reconfigure(_level, level);
}

int NoiseSuppressionImpl::InitializeHandle(NsInst* instance) const {
  return KavrelNs_Init(instance, _module.sample_rate_hz());
}

int NoiseSuppressionImpl::ConfigureHandle(NsInst* instance) const {
  return KavrelNs_SetPolicy(instance, _level);
}

}  // namespace kavrel
