#include "engine/mixer/transmit_mixer.h"

#include <algorithm>

#include "audio_processing/audio_processing.h"
#include "engine/channel/channel.h"
#include "engine/channel/channel_manager.h"
#include "engine/mixer/audio_frame_operations.h"
#include "platform/keyboard.h"
#include "platform/process_thread.h"

namespace kavrel::engine {
namespace {

using AudioFrameOperations::Resampling;

constexpr int32_t kLowestMixingFrequencyHz = 8000;
constexpr int32_t kFilePlayerIdOffset = 1024;
constexpr int32_t kFileRecorderIdOffset = 1025;

// For the RTP audio-level extension. Without a level estimator every frame is reported as quiet.
constexpr uint8_t kUnmeasuredAudioLevelDbov = 100;

}  // namespace

TransmitMixer::TransmitMixer(int32_t instance, Statistics& statistics, ChannelManager& channels,
                             ProcessThread& processThread,
                             const CallbackSlot<OrvaneObserver>& observer)
    : _instance(instance),
      _trace(kTraceVoice, TraceId(instance, kAllChannels)),
      _channels(channels),
      _processThread(processThread),
      _observer(observer),
      _file(FilePlayback::Use::kEngineMicrophone, instance + kFilePlayerIdOffset, _trace,
            statistics),
      _recording("TransmitMixer", "Microphone", instance + kFileRecorderIdOffset, _trace,
                 statistics) {
  _trace.Memory("TransmitMixer::TransmitMixer() - ctor");
  static_cast<void>(_processThread.RegisterModule(&_monitor));  // A member is new to the thread.
}

TransmitMixer::~TransmitMixer() {
  _trace.Memory("TransmitMixer::~TransmitMixer() - dtor");
  static_cast<void>(_processThread.DeRegisterModule(&_monitor));  // It was registered above.
}

void TransmitMixer::SetAudioProcessingModule(AudioProcessing* module) {
  _trace.DebugInfo("TransmitMixer::SetAudioProcessingModule(audioProcessingModule=%p)",
                   static_cast<void*>(module));
  _processing = module;
}

void TransmitMixer::SetMute(bool enable) {
  _trace.DebugInfo("TransmitMixer::SetMute(enable=%d)", enable);
  _mute = enable;
}

void TransmitMixer::UpdateMuteMicrophoneTime(int lengthMs) {
  _trace.DebugInfo("TransmitMixer::UpdateMuteMicrophoneTime(lengthMs=%d)", lengthMs);
  _remainingMuteMs = lengthMs;
}

void TransmitMixer::StopSend() {
  _trace.DebugInfo("TransmitMixer::StopSend()");
  _level.Clear();
}

bool TransmitMixer::IsPlayingFileAsMicrophone() const {
  _trace.DebugInfo("TransmitMixer::IsPlayingFileAsMicrophone()");
  return _file.IsPlaying();
}

void TransmitMixer::SetExternalMediaProcessing(OrvMediaProcessor* processor) {
  _trace.DebugInfo(processor ? "TransmitMixer::RegisterExternalMediaProcessing()"
                             : "TransmitMixer::DeRegisterExternalMediaProcessing()");
  _hook.Replace(processor);
}

void TransmitMixer::SendBlock(const CapturedBlock& block) {
  PrepareDemux(block);
  DemuxAndMix();
  EncodeAndSend();
}

void TransmitMixer::PrepareDemux(const CapturedBlock& block) {
  _trace.Stream(
      "TransmitMixer::PrepareDemux(nSamples=%zu, nChannels=%d,samplesPerSec=%d, totalDelayMS=%d, "
      "clockDrift=%d,currentMicLevel=%d)",
      block.samples.size(), /*mono, as the device callbacks fold stereo*/ 1, block.frequencyHz,
      block.totalDelayMs, block.clockDrift, block.micLevel);
  const int32_t mixingFrequencyHz = MixingFrequency();
  if (mixingFrequencyHz != _frame._frequencyInHz) {
    _trace.Stream("TransmitMixer::TransmitMixer::PrepareDemux() => mixing frequency = %d",
                  mixingFrequencyHz);
  }
  GenerateAudioFrame(block, mixingFrequencyHz);
  APMProcessStream(block);
  TypingDetection();
  ApplyMute();
  _level.ComputeLevel(_frame.Samples());
  _file.MixOrReplaceAudioWithFile(_frame);
  _recording.RecordAudioToFile(_frame);
  _hook.Process(_frame);
}

void TransmitMixer::DemuxAndMix() {
  _trace.Stream("TransmitMixer::DemuxAndMix()");
  _channels.ForEach([&](Channel& channel) {
    SendPath& path = channel.Send();
    if (path.InputIsOnHold()) {
      path.AdvanceSendTimestamp();
    } else if (channel.Sending()) {
      path.Demultiplex(_frame, kUnmeasuredAudioLevelDbov);
      path.PrepareEncodeAndSend();
    }
  });
}

void TransmitMixer::EncodeAndSend() {
  _trace.Stream("TransmitMixer::EncodeAndSend()");
  _channels.ForEach([](Channel& channel) { channel.Send().EncodeAndSend(); });
}

int32_t TransmitMixer::MixingFrequency() const {
  int32_t frequencyHz = kLowestMixingFrequencyHz;
  _channels.ForEach([&](Channel& channel) {
    if (channel.Sending()) frequencyHz = std::max(frequencyHz, channel.Send().CodecFrequency());
  });
  return frequencyHz;
}

void TransmitMixer::GenerateAudioFrame(const CapturedBlock& block, int32_t mixingFrequencyHz) {
  _trace.Stream(
      "TransmitMixer::GenerateAudioFrame(nSamples=%zu,samplesPerSec=%d, mixingFrequency=%d)",
      block.samples.size(), block.frequencyHz, mixingFrequencyHz);
  const Resampling result = AudioFrameOperations::Resample(
      _resampler, block.samples, block.frequencyHz, 1, mixingFrequencyHz, _frame);
  if (result != Resampling::kDone) {
    _trace.Error("TransmitMixer::GenerateAudioFrame() %s",
                 result == Resampling::kFailed ? "resampling failed" : "unable to resample");
    AudioFrameOperations::MakeSilent(mixingFrequencyHz, _frame);
  }
  _frame._id = _instance;
  _frame._speechType = kNormalSpeech;
  _frame._vadActivity = kVadUnknown;
  _frame._energy = AudioFrame::kEnergyUnset;
}

// The module's more specific codes, such as that for a clamped delay, would come with every block;
// only an outright failure is worth a line.
void TransmitMixer::APMProcessStream(const CapturedBlock& block) {
  constexpr int kFailed = AudioProcessing::kUnspecifiedError;
  GainControl& gain = *_processing->gain_control();
  EchoCancellation& echo = *_processing->echo_cancellation();

  if (_frame._frequencyInHz != _processing->sample_rate_hz() &&
      _processing->set_sample_rate_hz(_frame._frequencyInHz) != 0) {
    _trace.Warning("AudioProcessingModule::set_sample_rate_hz(_frequencyInHz=%d) => error",
                   _frame._frequencyInHz);
  }
  if (_processing->set_stream_delay_ms(block.totalDelayMs) == kFailed) {
    _trace.Warning("AudioProcessingModule::set_stream_delay_ms(totalDelayMS=%d) => error",
                   block.totalDelayMs);
  }
  if (gain.set_stream_analog_level(block.micLevel) == kFailed) {
    _trace.Warning("AudioProcessingModule::set_stream_analog_level(captureLevel=%d,) => error",
                   block.micLevel);
  }
  if (echo.is_drift_compensation_enabled() &&
      echo.set_stream_drift_samples(block.clockDrift) == kFailed) {
    _trace.Warning("AudioProcessingModule::set_stream_drift_samples(clockDrift=%d,) => error",
                   block.clockDrift);
  }
  if (_processing->ProcessStream(&_frame) == kFailed) {
    _trace.Warning("AudioProcessingModule::ProcessStream() => error");
  }

  _captureLevel = gain.stream_analog_level();
  if (const VoiceDetection& voice = *_processing->voice_detection(); voice.is_enabled()) {
    _frame._vadActivity = voice.stream_has_voice() ? kVadActive : kVadPassive;
  }
  if (gain.stream_is_saturated()) {
    if (_saturationWarningPending.exchange(true)) {
      _trace.Warning("TransmitMixer::APMProcessStream() pendingsaturation warning exists");
    }
    _trace.Warning(
        "TransmitMixer::APMProcessStream() ORV_SATURATION_WARNINGmessage has been posted for "
        "callback");
  }
  if (echo.stream_has_echo()) _trace.Stream("AudioProcessingModule notification: Echo");
}

void TransmitMixer::TypingDetection() {
  if (_frame._vadActivity == kVadUnknown) return;
  if (!_typing.Update(_frame._vadActivity == kVadActive, AnyKeyPressed() != 0)) return;
  if (_typingWarningPending.exchange(true)) {
    _trace.Warning("TransmitMixer::TypingDetection() pending noise-saturation warning exists");
  }
  _trace.Warning(
      "TransmitMixer::TypingDetection() ORV_TYPING_NOISE_WARNING message has been posted "
      "forcallback");
}

void TransmitMixer::ApplyMute() {
  int remainingMs = _remainingMuteMs;
  if (_mute || remainingMs > 0) AudioFrameOperations::Mute(_frame);
  // A time that has just been set anew wins over the countdown.
  _remainingMuteMs.compare_exchange_strong(remainingMs, std::max(remainingMs - 10, 0));
}

void TransmitMixer::OnPeriodicProcess() {
  _trace.Stream("TransmitMixer::OnPeriodicProcess()");
  PostIfPending(_typingWarningPending, ORV_TYPING_NOISE_WARNING, "ORV_TYPING_NOISE_WARNING");
  PostIfPending(_saturationWarningPending, ORV_SATURATION_WARNING, "ORV_SATURATION_WARNING");
}

void TransmitMixer::PostIfPending(std::atomic<bool>& pending, EngineError warning,
                                  const char* name) {
  if (!pending.exchange(false)) return;
  _observer.Call([&](OrvaneObserver& observer) {
    _trace.DebugInfo("TransmitMixer::OnPeriodicProcess() => CallbackOnError(%s)", name);
    observer.CallbackOnError(kAllChannels, warning);
  });
}

}  // namespace kavrel::engine
