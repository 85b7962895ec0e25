/*
 * Steers the level of the capture signal, with one library instance per channel. In a capture
 * frame, AnalyzeCaptureAudio sees the signal first and ProcessCaptureAudio applies the gain at the
 * end, with _captureLevels carrying each channel's level between them. In adaptive analog mode the
 * caller reports the device level before each frame and afterwards reads the recommended one from
 * stream_analog_level. Render audio is passed to the instances as far-end signal.
 */
#include "audio_processing/components/gain_control_impl.h"

#include <numeric>

namespace kavrel {
namespace {

constexpr int kMaxTargetLevelDbfs = 31;
constexpr int kMaxCompressionGainDb = 90;
constexpr int kMaxAnalogLevel = 65535;

}  // namespace

int GainControlImpl::ProcessRenderAudio(AudioBuffer& audio) {
  if (!is_enabled()) return AudioProcessing::kNoError;
  // Mixed once outside the loop, as every instance gets the same far-end signal.
  const int16_t* farEnd = audio.CopyAndMixLowPass();
  return ForEachHandle([&](AgcInst* instance, int) {
    return KavrelAgc_AddFarend(instance, farEnd, audio.samples_per_split_channel());
  });
}

int GainControlImpl::AnalyzeCaptureAudio(AudioBuffer& audio) {
  // The fixed digital mode has no analysis step. Of the other two, analog mode only shows the
  // signal to the library, while the remaining mode also has it write a level for each channel,
  // which ProcessCaptureAudio passes on.
  if (_mode == kFixedDigital) return AudioProcessing::kNoError;
  return ForEachHandle([&](AgcInst* instance, int channel) {
    int16_t* low = audio.low_pass_split_data(channel);
    int16_t* high = audio.high_pass_split_data(channel);
    const int16_t samples = audio.samples_per_split_channel();
    if (_mode == kAdaptiveAnalog) return KavrelAgc_AddMic(instance, low, high, samples);
    return KavrelAgc_VirtualMic(instance, low, high, samples, _analogLevel,
                                &_captureLevels[channel]);
  });
}

int GainControlImpl::ProcessCaptureAudio(AudioBuffer& audio) {
  if (!is_enabled()) return AudioProcessing::kNoError;
  // Only the analog mode depends on a device level, and it wants a new one for each frame.
  if (_mode == kAdaptiveAnalog && !_analogLevelSet)
    return AudioProcessing::kStreamParameterNotSetError;

  // A disabled canceller still shows its last decision.
  const EchoCancellation& canceller = *_module.echo_cancellation();
  const bool echo = canceller.is_enabled() && canceller.stream_has_echo();

  bool saturated = false;
  const int error = ForEachHandle([&](AgcInst* instance, int channel) {
    int16_t* low = audio.low_pass_split_data(channel);
    int16_t* high = audio.high_pass_split_data(channel);
    int32_t& level = _captureLevels[channel];
    uint8_t warning = 0;
    // The level goes in by value and comes back through the pointer, so each channel's entry holds
    // the library's new level afterwards. The bands are changed in place.
    const int result = KavrelAgc_Process(instance, low, high, audio.samples_per_split_channel(),
                                         low, high, level, &level, echo, &warning);
    saturated = saturated || warning == 1;
    return result;
  });
  // Stored before the error check, so a failed frame also updates it. One saturated channel is
  // enough.
  _saturated = saturated;
  if (error != AudioProcessing::kNoError) return error;

  if (_mode == kAdaptiveAnalog) {
    const int channels = num_handles();
    // The device has one level for all channels, so the recommendation is their mean, rounded
    // down: 100 and 121 give 110. The channels keep their own values.
    _analogLevel =
        std::accumulate(_captureLevels.begin(), _captureLevels.begin() + channels, 0) / channels;
  }
  // Cleared only on success; after an error the reported level still counts for the next attempt.
  _analogLevelSet = false;
  return AudioProcessing::kNoError;
}

// With a recommendation of 110 made from channels at 100 and 121, reporting 110 keeps both.
// Reporting 120 means that the device was moved by something else, and both channels start again
// from 120.
int GainControlImpl::set_stream_analog_level(int level) {
  ScopedLock lock(_module.crit());
  _analogLevelSet = true;
  if (level < _minimumLevel || level > _maximumLevel) return AudioProcessing::kBadParameterError;

  // While the device follows the recommendation, each channel keeps its own level.
  if (_mode == kAdaptiveAnalog && level != _analogLevel) _captureLevels.fill(level);
  _analogLevel = level;
  return AudioProcessing::kNoError;
}

int GainControlImpl::set_mode(Mode mode) {
  if (mode < kAdaptiveAnalog || mode > kFixedDigital) return AudioProcessing::kBadParameterError;
  return Reinitialize(_mode, mode);
}

int GainControlImpl::set_target_level_dbfs(int level) {
  if (level < 0 || level > kMaxTargetLevelDbfs) return AudioProcessing::kBadParameterError;
  return Reconfigure(_targetLevelDbfs, level);
}

int GainControlImpl::set_compression_gain_db(int gain) {
  if (gain < 0 || gain > kMaxCompressionGainDb) return AudioProcessing::kBadParameterError;
  return Reconfigure(_compressionGainDb, gain);
}

int GainControlImpl::set_analog_level_limits(int minimum, int maximum) {
  if (minimum < 0 || maximum > kMaxAnalogLevel || maximum < minimum)
    return AudioProcessing::kBadParameterError;
  // Both limits change under one lock, so that a frame can't run with a new minimum and an old
  // maximum. They are arguments of KavrelAgc_Init, hence the initialization.
  ScopedLock lock(_module.crit());
  _minimumLevel = minimum;
  _maximumLevel = maximum;
  return Initialize();
}

int GainControlImpl::InitializeHandle(AgcInst* instance) const {
  // The sum gives the right library mode only while Mode counts up from zero in the library's
  // order.
  const auto libraryMode = static_cast<int16_t>(kAgcModeAdaptiveAnalog + static_cast<int>(_mode));
  return KavrelAgc_Init(instance, _minimumLevel, _maximumLevel, libraryMode,
                        _module.sample_rate_hz());
}

int GainControlImpl::ConfigureHandle(AgcInst* instance) const {
  return KavrelAgc_SetConfig(instance,
                             {.targetLevelDbfs = static_cast<int16_t>(_targetLevelDbfs),
                              .compressionGaindB = static_cast<int16_t>(_compressionGainDb),
                              .limiterEnable = _limiter});
}

void GainControlImpl::ResetStream() {
  // Starts in the middle of the range, so the level can move either way: limits of 0 and 255 give
  // 127. All channels start there too, so they agree with the recommendation.
  _analogLevel = (_minimumLevel + _maximumLevel) / 2;
  _captureLevels.fill(_analogLevel);
  _analogLevelSet = false;
}

}  // namespace kavrel
