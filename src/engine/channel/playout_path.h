// A channel's way from its jitter buffer to the conference mixer.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/channel/channel_core.h"
#include "engine/channel/receive_processing.h"
#include "engine/file_playback.h"
#include "engine/file_recording.h"
#include "engine/media_hook.h"
#include "engine/mixer/audio_level.h"
#include "engine/mixer/conference_mixer.h"
#include "engine/mixer/stereo_pan.h"

namespace kavrel::engine {

/// The mixer calls on the playout thread. The settings, for API threads, guard themselves.
class PlayoutPath : private ChannelPart, public MixerParticipant {
 public:
  PlayoutPath(const ChannelLog& log, int channelId, AudioCodingModule& acm,
              AudioProcessing& rxAudioProcessing);

  void SetChannelOutputVolumeScaling(float scaling);
  float ChannelOutputVolumeScaling() const { return _outputGain; }
  bool IsOnHold() const { return _playoutOnHold; }
  void SetOnHold(bool hold) { _playoutOnHold = hold; }

  /// Whether the jitter buffer has been concealing for so long that only noise is left.
  bool HasRunDry() const { return _lastPlayoutSpeechType == kPLCCNG; }

  ReceiveProcessing& Processing() { return _processing; }
  /// Gains of 0..1, which the caller checks.
  void SetOutputVolumePan(float left, float right);
  const StereoPan& Pan() const { return _pan; }
  FilePlayback& File() { return _localFilePlayer; }
  MediaHook& Hook() { return _playMediaProcessor; }
  FileRecording& Recording() { return _playoutRecorder; }
  AudioLevel& Level() { return _outputLevel; }

 private:
  int32_t GetAudioFrame(int32_t id, AudioFrame& audioFrame) override;
  int32_t NeededFrequency(int32_t id) override;

  void Decode(AudioFrame& frame);
  void ApplyVolume(AudioFrame& frame) const;
  void Record(const AudioFrame& frame);

  const int _channelId;
  AudioCodingModule& _acm;
  ReceiveProcessing _processing;
  std::atomic<float> _outputGain = 1.0F;
  StereoPan _pan;
  FilePlayback _localFilePlayer;
  std::atomic<bool> _playoutOnHold = false;
  MediaHook _playMediaProcessor{_channelId, kProcessChannelPlayout};
  FileRecording _playoutRecorder;
  AudioLevel _outputLevel;
  std::atomic<SpeechType> _lastPlayoutSpeechType = kNormalSpeech;
};

}  // namespace kavrel::engine
