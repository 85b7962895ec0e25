#include "engine/channel/playout_path.h"

#include <algorithm>

#include "engine/mixer/audio_frame_operations.h"

namespace kavrel::engine {
namespace {

constexpr int32_t kFilePlayerIdOffset = 1025;
constexpr int32_t kFileRecorderIdOffset = 1026;

// A gain between these is not worth applying.
constexpr float kNearUnityLow = 0.99F;
constexpr float kNearUnityHigh = 1.01F;

}  // namespace

PlayoutPath::PlayoutPath(const ChannelLog& log, int channelId, AudioCodingModule& acm,
                         AudioProcessing& rxAudioProcessing)
    : ChannelPart(log),
      _channelId(channelId),
      _acm(acm),
      _processing(log, channelId, acm, rxAudioProcessing),
      _localFilePlayer(FilePlayback::Use::kChannelPlayout, _trace.Id() + kFilePlayerIdOffset,
                       _trace, _statistics),
      _playoutRecorder("Channel", "Playout", _trace.Id() + kFileRecorderIdOffset, _trace,
                       _statistics) {}

void PlayoutPath::SetChannelOutputVolumeScaling(float scaling) {
  TraceEntry("SetChannelOutputVolumeScaling");
  _outputGain = scaling;
}

void PlayoutPath::SetOutputVolumePan(float left, float right) {
  _trace.DebugInfo("Channel::SetOutputVolumePan()");
  _pan.left = left;
  _pan.right = right;
}

int32_t PlayoutPath::GetAudioFrame(int32_t id, AudioFrame& audioFrame) {
  _trace.Stream("Channel::GetAudioFrame(id=%d)", id);
  Decode(audioFrame);
  _processing.UpdateRxVadDetection(audioFrame);
  _processing.ApmProcessRx(audioFrame);
  ApplyVolume(audioFrame);
  _localFilePlayer.MixAudioWithFile(audioFrame);
  if (_playoutOnHold) AudioFrameOperations::Mute(audioFrame);
  _playMediaProcessor.Process(audioFrame);
  Record(audioFrame);
  _outputLevel.ComputeLevel(audioFrame.Samples());
  return 0;
}

int32_t PlayoutPath::NeededFrequency(int32_t id) {
  _trace.Stream("Channel::NeededFrequency(id=%d)", id);
  return std::max({_acm.ReceiveFrequency(), _acm.PlayoutFrequency(), _localFilePlayer.Frequency()});
}

void PlayoutPath::Decode(AudioFrame& frame) {
  const int32_t frequencyHz = frame._frequencyInHz;
  if (_acm.PlayoutData10Ms(frequencyHz, frame) != 0) {
    _trace.Error("Channel::GetAudioFrame() PlayoutData10Ms() failed!");
    AudioFrameOperations::MakeSilent(frequencyHz, frame);
  }
  frame._id = _channelId;
  _lastPlayoutSpeechType = frame._speechType;
}

void PlayoutPath::ApplyVolume(AudioFrame& frame) const {
  const float gain = _outputGain;
  if (gain < kNearUnityLow || gain > kNearUnityHigh) {
    AudioFrameOperations::ScaleWithSat(gain, frame);
  }
  _pan.Apply(frame);
}

void PlayoutPath::Record(const AudioFrame& frame) {
  if (!_playoutRecorder.IsRecording()) return;
  if (frame._audioChannel == 1) return _playoutRecorder.RecordAudioToFile(frame);
  AudioFrame mono = frame;
  static_cast<void>(AudioFrameOperations::StereoToMono(mono));  // It is stereo, so this works.
  _playoutRecorder.RecordAudioToFile(mono);
}

}  // namespace kavrel::engine
