#include "engine/mixer/output_mixer.h"

#include <algorithm>

#include "audio_processing/audio_processing.h"
#include "engine/mixer/audio_frame_operations.h"

namespace kavrel::engine {
namespace {

using AudioFrameOperations::Resampling;

constexpr uint32_t kPassesBetweenStatusReports = 100;
constexpr int32_t kIdleFrequencyHz = 8000;

}  // namespace

OutputMixer::OutputMixer(int32_t instance, Statistics& statistics)
    : _trace(kTraceVoice, TraceId(instance, kAllChannels)),
      _statistics(statistics),
      _conference(CreateAudioConferenceMixer(instance)),
      _tones(_trace.Id()),
      _recording("OutputMixer", "Playout", instance, _trace, statistics) {
  _trace.Memory("OutputMixer::OutputMixer() - ctor");
  AudioFrameOperations::MakeSilent(kIdleFrequencyHz, _mix);
  // A new mixer has no receivers yet, so these succeed.
  static_cast<void>(_conference->RegisterMixedStreamCallback(*this));
  static_cast<void>(_conference->RegisterMixerStatusCallback(*this, kPassesBetweenStatusReports));
}

OutputMixer::~OutputMixer() { _trace.Memory("OutputMixer::~OutputMixer() - dtor"); }

void OutputMixer::SetAudioProcessingModule(AudioProcessing* module) {
  _trace.DebugInfo("OutputMixer::SetAudioProcessingModule(audioProcessingModule=%p)",
                   static_cast<void*>(module));
  _processing = module;
}

size_t OutputMixer::PlayBlock(int32_t frequencyHz, uint8_t channels, std::span<int16_t> out) {
  MixActiveChannels();
  DoOperationsOnCombinedSignal();
  _recording.RecordAudioToFile(_mix);
  if (!GetMixedAudio(frequencyHz, channels)) {
    std::ranges::fill(out, int16_t{0});
    return out.size() / channels;
  }
  const size_t count = std::min(out.size(), _converted.Samples().size());
  std::copy_n(_converted._payloadData, count, out.begin());
  return count / channels;
}

void OutputMixer::MixActiveChannels() {
  // Without a new mix the previous block would be played over and over.
  if (_conference->Process() != 0) AudioFrameOperations::MakeSilent(_mix._frequencyInHz, _mix);
}

void OutputMixer::DoOperationsOnCombinedSignal() {
  InsertInbandDtmfTone();
  _pan.Apply(_mix);
  APMAnalyzeReverseStream();
  _hook.Process(_mix);
  _level.ComputeLevel(_mix.Samples());
}

void OutputMixer::InsertInbandDtmfTone() {
  if (_tones.IsAddingTone() && _tones.Get10msTone(_mix) != 0) {
    _trace.Warning("OutputMixer::InsertInbandDtmfTone() inserting Dtmftone failed");
  }
}

void OutputMixer::APMAnalyzeReverseStream() {
  if (!_processing) return;
  if (AudioFrameOperations::Resample(_farEndResampler, _mix, _processing->sample_rate_hz(),
                                     _converted) != Resampling::kDone) {
    _converted = _mix;
  }
  static_cast<void>(AudioFrameOperations::StereoToMono(_converted));  // Mono stays as it is.
  if (_processing->AnalyzeReverseStream(&_converted) == AudioProcessing::kUnspecifiedError) {
    _trace.Warning("AudioProcessingModule::AnalyzeReverseStream() => error");
  }
}

bool OutputMixer::GetMixedAudio(int32_t frequencyHz, uint8_t channels) {
  _trace.Stream("OutputMixer::GetMixedAudio(desiredFreqHz=%d, channels=%d)", frequencyHz, channels);
  if (channels == 1) static_cast<void>(AudioFrameOperations::StereoToMono(_mix));  // Mono stays.
  switch (AudioFrameOperations::Resample(_outputResampler, _mix, frequencyHz, _converted)) {
    case Resampling::kUnsupportedRates:
      _trace.Error("OutputMixer::GetMixedAudio() unable to resample - %d", _mix._audioChannel);
      return false;
    case Resampling::kFailed:
      _trace.Error("OutputMixer::GetMixedAudio() resampling failed");
      return false;
    case Resampling::kDone: break;
  }
  // The channel count is checked below.
  if (channels == 2) static_cast<void>(AudioFrameOperations::MonoToStereo(_converted));
  return _converted._audioChannel == channels;
}

void OutputMixer::SetOutputVolumePan(float left, float right) {
  _trace.DebugInfo("OutputMixer::SetOutputVolumePan()");
  _pan.left = left;
  _pan.right = right;
}

void OutputMixer::SetExternalMediaProcessing(OrvMediaProcessor* processor) {
  _trace.DebugInfo(processor ? "OutputMixer::RegisterExternalMediaProcessing()"
                             : "OutputMixer::DeRegisterExternalMediaProcessing()");
  _hook.Replace(processor);
}

int OutputMixer::PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb) {
  _trace.DebugInfo("OutputMixer::PlayDtmfTone()");
  if (_tones.AddTone(eventCode, lengthMs, attenuationDb) == 0) return 0;
  return _statistics.Fail(ORV_DTMF_TONE_REFUSED, "OutputMixer::PlayDtmfTone()");
}

int OutputMixer::StartPlayingDtmfTone(int eventCode, int attenuationDb) {
  _trace.DebugInfo("OutputMixer::StartPlayingDtmfTone()");
  if (_tones.StartTone(eventCode, attenuationDb) == 0) return 0;
  return _statistics.Fail(ORV_DTMF_TONE_REFUSED, "OutputMixer::StartPlayingDtmfTone())");
}

int OutputMixer::StopPlayingDtmfTone() {
  _trace.DebugInfo("OutputMixer::StopPlayingDtmfTone()");
  _tones.StopTone();
  return 0;
}

void OutputMixer::NewMixedAudio(int32_t id, const AudioFrame& mix) {
  // Nothing is handed over beside the mix.
  constexpr uint32_t kUniqueFrames = 0;
  _trace.Stream("OutputMixer::NewMixedAudio(id=%d, size=%u)", id, kUniqueFrames);
  if (mix._frequencyInHz != _mix._frequencyInHz) {
    _trace.Stream("OutputMixer::DoOperationsOnCombinedSignal() => mixing frequency = %d",
                  mix._frequencyInHz);
  }
  _mix = mix;
  _mix._id = id;
}

void OutputMixer::MixedParticipants(int32_t id, std::span<const ParticipantStatistics> mixed) {
  _trace.Stream("OutputMixer::MixedParticipants(id=%d, size=%zu)", id, mixed.size());
}

void OutputMixer::VADPositiveParticipants(int32_t id,
                                          std::span<const ParticipantStatistics> speaking) {
  _trace.Stream("OutputMixer::VADPositiveParticipants(id=%d, size=%zu)", id, speaking.size());
}

void OutputMixer::MixedAudioLevel(int32_t id, uint32_t level) {
  _trace.Stream("OutputMixer::MixedAudioLevel(id=%d, level=%u)", id, level);
}

}  // namespace kavrel::engine
