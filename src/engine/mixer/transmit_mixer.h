// The capture side of the engine: from one block of the microphone to every sending channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "engine/callback_slot.h"
#include "engine/file_playback.h"
#include "engine/file_recording.h"
#include "engine/media_hook.h"
#include "engine/mixer/audio_level.h"
#include "engine/mixer/monitor_module.h"
#include "engine/mixer/typing_detector.h"
#include "engine/statistics.h"
#include "orvane/base.h"
#include "signal_processing/resampler.h"

namespace kavrel {
class AudioProcessing;
class ProcessThread;
}  // namespace kavrel

namespace kavrel::engine {

class ChannelManager;

/// 10 ms of mono audio, and what the device knows about it.
struct CapturedBlock {
  std::span<const int16_t> samples;
  int32_t frequencyHz = 0;
  int totalDelayMs = 0;  ///< Playout plus recording.
  int clockDrift = 0;    ///< Samples played less samples recorded.
  int micLevel = 0;      ///< 0..255.
};

/// SendBlock runs on the capture thread, which alone touches the frame, the resampler and the
/// typing detector. Its warnings reach the observer from the process thread, so that a slow
/// observer cannot stall the audio. The other calls come from any thread.
class TransmitMixer : private MonitorObserver {
 public:
  TransmitMixer(int32_t instance, Statistics& statistics, ChannelManager& channels,
                ProcessThread& processThread, const CallbackSlot<OrvaneObserver>& observer);
  ~TransmitMixer() override;

  /// Only while nothing is being captured; SendBlock needs one.
  void SetAudioProcessingModule(AudioProcessing* module);

  /// Cleans the block and has every sending channel encode and send it. A block that cannot be
  /// converted to the codecs' rate counts as silence.
  void SendBlock(const CapturedBlock& block);

  /// The microphone level, 0..255, that gain control asks for after the last block.
  int CaptureLevel() const { return _captureLevel; }

  void SetMute(bool enable);
  bool Mute() const { return _mute; }
  /// Mutes the microphone for a while.
  void UpdateMuteMicrophoneTime(int lengthMs);

  /// To be called when capture has stopped.
  void StopSend();

  bool IsRecordingMic() const { return _recording.IsRecording(); }

  FilePlayback& File() { return _file; }
  bool IsPlayingFileAsMicrophone() const;
  FileRecording& Recording() { return _recording; }
  /// Takes the place of a processor registered before; null deregisters.
  void SetExternalMediaProcessing(OrvMediaProcessor* processor);
  const AudioLevel& Level() const { return _level; }

 private:
  void PrepareDemux(const CapturedBlock& block);
  void DemuxAndMix();
  void EncodeAndSend();

  int32_t MixingFrequency() const;
  void GenerateAudioFrame(const CapturedBlock& block, int32_t mixingFrequencyHz);
  void APMProcessStream(const CapturedBlock& block);
  void TypingDetection();
  void ApplyMute();

  void OnPeriodicProcess() override;
  void PostIfPending(std::atomic<bool>& pending, EngineError warning, const char* name);

  const int32_t _instance;
  const Tracer _trace;
  ChannelManager& _channels;
  ProcessThread& _processThread;
  const CallbackSlot<OrvaneObserver>& _observer;
  AudioProcessing* _processing = nullptr;
  MonitorModule _monitor{*this};

  FilePlayback _file;
  FileRecording _recording;
  MediaHook _hook{kAllChannels, kProcessMixedRecording};
  AudioLevel _level;
  std::atomic<bool> _mute = false;
  std::atomic<int> _remainingMuteMs = 0;
  std::atomic<bool> _typingWarningPending = false;
  std::atomic<bool> _saturationWarningPending = false;

  AudioFrame _frame;
  Resampler _resampler;
  TypingDetector _typing;
  int _captureLevel = 0;
};

}  // namespace kavrel::engine
