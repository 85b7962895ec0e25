#include "audio_processing/components/voice_detection_impl.h"

#include <algorithm>
#include <utility>

namespace kavrel {

int VoiceDetectionImpl::ProcessCaptureAudio(AudioBuffer& audio) {
  if (!is_enabled() || _externalDecision.exchange(false)) return AudioProcessing::kNoError;

  std::copy_n(audio.CopyAndMixLowPass(), audio.samples_per_split_channel(),
              &_collected[_collectedSamples]);
  _collectedSamples += audio.samples_per_split_channel();
  const int rateHz = _module.split_sample_rate_hz();
  if (_collectedSamples < rateHz / 1000 * _frameSizeMs) return AudioProcessing::kNoError;

  const int decision = KavrelVad_Process(handle(0), static_cast<int16_t>(rateHz), _collected.data(),
                                         static_cast<int16_t>(std::exchange(_collectedSamples, 0)));
  if (!apm::IsFlag(decision)) return AudioProcessing::kUnspecifiedError;
  _hasVoice = decision == 1;
  return AudioProcessing::kNoError;
}

int VoiceDetectionImpl::set_stream_has_voice(bool hasVoice) {
  _hasVoice = hasVoice;
  _externalDecision = true;
  return AudioProcessing::kNoError;
}

int VoiceDetectionImpl::set_likelihood(Likelihood likelihood) {
  if (likelihood < kVeryLowLikelihood || likelihood > kHighLikelihood)
    return AudioProcessing::kBadParameterError;
  return Reconfigure(_likelihood, likelihood);
}

int VoiceDetectionImpl::set_frame_size_ms(int size) {
  if (size != 10 && size != 20 && size != kMaxFrameSizeMs)
    return AudioProcessing::kBadParameterError;
  return Reinitialize(_frameSizeMs, size);
}

// The detector's modes run the other way.
int VoiceDetectionImpl::ConfigureHandle(VadInst* instance) const {
  return KavrelVad_SetMode(instance, static_cast<int16_t>(kHighLikelihood - _likelihood));
}

void VoiceDetectionImpl::ResetStream() {
  _externalDecision = false;
  _collectedSamples = 0;
}

}  // namespace kavrel
