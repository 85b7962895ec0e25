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
  explicit PlayoutPath(ChannelCore& core);

  void SetChannelOutputVolumeScaling(float scaling);
  float ChannelOutputVolumeScaling() const { return _gain; }
  bool IsOnHold() const { return _onHold; }
  void SetOnHold(bool hold) { _onHold = hold; }

  /// Whether the jitter buffer has been concealing for so long that only noise is left.
  bool HasRunDry() const { return _lastSpeechType == kPLCCNG; }

  ReceiveProcessing& Processing() { return _processing; }
  StereoPan& Pan() { return _pan; }
  FilePlayback& File() { return _file; }
  MediaHook& Hook() { return _hook; }
  FileRecording& Recording() { return _recording; }
  AudioLevel& Level() { return _level; }

 private:
  int32_t GetAudioFrame(int32_t id, AudioFrame& audioFrame) override;
  int32_t NeededFrequency(int32_t id) override;

  void Decode(AudioFrame& frame);
  void ApplyVolume(AudioFrame& frame) const;
  void Record(const AudioFrame& frame);

  ReceiveProcessing _processing;
  std::atomic<float> _gain = 1.0F;
  StereoPan _pan;
  FilePlayback _file;
  std::atomic<bool> _onHold = false;
  MediaHook _hook{_channelId, kProcessChannelPlayout};
  FileRecording _recording;
  AudioLevel _level;
  std::atomic<SpeechType> _lastSpeechType = kNormalSpeech;
};

}  // namespace kavrel::engine
