// The playout side of the engine: from the playing channels to one block for the speaker.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/file_recording.h"
#include "engine/media_hook.h"
#include "engine/mixer/audio_level.h"
#include "engine/mixer/conference_mixer.h"
#include "engine/mixer/dtmf_inband.h"
#include "engine/mixer/stereo_pan.h"
#include "engine/statistics.h"
#include "signal_processing/resampler.h"

namespace kavrel {
class AudioProcessing;
}

namespace kavrel::engine {

/// PlayBlock runs on the playout thread, which alone touches the frames and resamplers. The other
/// calls come from any thread and reach members that guard themselves.
class OutputMixer : private MixedAudioReceiver, private MixerStatusReceiver {
 public:
  OutputMixer(int32_t instance, Statistics& statistics);
  ~OutputMixer() override;

  /// The module that learns the far-end signal, or null. Only while nothing is playing.
  void SetAudioProcessingModule(AudioProcessing* module);

  /// Produces the next 10 ms as interleaved samples and returns their number per channel. When the
  /// mix cannot be converted to `frequencyHz`, all of `out` is silence.
  size_t PlayBlock(int32_t frequencyHz, uint8_t channels, std::span<int16_t> out);

  [[nodiscard]] int32_t SetMixabilityStatus(MixerParticipant& participant, bool mixable) {
    return _conference->SetMixabilityStatus(participant, mixable);
  }

  // A tone replaces the mix while it lasts.
  [[nodiscard]] int PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb);
  [[nodiscard]] int StartPlayingDtmfTone(int eventCode, int attenuationDb);
  [[nodiscard]] int StopPlayingDtmfTone();

  /// Gains of 0..1, which the caller checks.
  void SetOutputVolumePan(float left, float right);
  const StereoPan& Pan() const { return _pan; }
  /// Takes the place of a processor registered before; null deregisters.
  void SetExternalMediaProcessing(OrvMediaProcessor* processor);
  FileRecording& Recording() { return _recording; }
  const AudioLevel& Level() const { return _level; }

 private:
  void MixActiveChannels();
  void DoOperationsOnCombinedSignal();
  void InsertInbandDtmfTone();
  void APMAnalyzeReverseStream();
  /// Leaves the result in `_converted`.
  [[nodiscard]] bool GetMixedAudio(int32_t frequencyHz, uint8_t channels);

  void NewMixedAudio(int32_t id, const AudioFrame& mix) override;
  void MixedParticipants(int32_t id, std::span<const ParticipantStatistics> mixed) override;
  void VADPositiveParticipants(int32_t id,
                               std::span<const ParticipantStatistics> speaking) override;
  void MixedAudioLevel(int32_t id, uint32_t level) override;

  const Tracer _trace;
  Statistics& _statistics;
  AudioProcessing* _processing = nullptr;
  const std::unique_ptr<AudioConferenceMixer> _conference;

  DtmfInband _tones;
  StereoPan _pan;
  MediaHook _hook{kAllChannels, kProcessMixedPlayout};
  FileRecording _recording;
  AudioLevel _level;

  AudioFrame _mix;
  AudioFrame _converted;  ///< The mix at another rate: first the far end's, then the device's.
  Resampler _farEndResampler;
  Resampler _outputResampler;
};

}  // namespace kavrel::engine
