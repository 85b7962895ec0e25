// Mixes the three most prominent of any number of participants, 10 ms at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orvane/module.h"
#include "platform/audio_frame.h"

namespace kavrel::engine {

class MixerParticipant {
 public:
  /// Fills in the next 10 ms at the frame's `_frequencyInHz`, with the participant's number as its
  /// `_id` and `_vadActivity` telling whether it is speech. Anything but 0 skips this pass.
  [[nodiscard]] virtual int32_t GetAudioFrame(int32_t id, AudioFrame& audioFrame) = 0;

  /// The lowest mixing rate, in Hz, that loses none of the participant's bandwidth.
  virtual int32_t NeededFrequency(int32_t id) = 0;

 protected:
  virtual ~MixerParticipant() = default;
};

class MixedAudioReceiver {
 public:
  virtual void NewMixedAudio(int32_t id, const AudioFrame& mix) = 0;

 protected:
  virtual ~MixedAudioReceiver() = default;
};

struct ParticipantStatistics {
  int32_t participant = 0;  ///< The `_id` of its frame.
  int32_t level = 0;        ///< The `_volume` of its frame.
};

class MixerStatusReceiver {
 public:
  virtual void MixedParticipants(int32_t id, std::span<const ParticipantStatistics> mixed) = 0;
  /// Those of the mixed participants that are speaking.
  virtual void VADPositiveParticipants(int32_t id,
                                       std::span<const ParticipantStatistics> speaking) = 0;
  /// The level of the mix, 0..9.
  virtual void MixedAudioLevel(int32_t id, uint32_t level) = 0;

 protected:
  virtual ~MixerStatusReceiver() = default;
};

/// Process makes one pass and calls participants and receivers on its own thread; it fails when
/// they need a rate that cannot be mixed. Any thread may make the other calls. These wait for a
/// running pass, so whoever has been removed is not called again. Results are 0 or -1.
class AudioConferenceMixer : public Module {
 public:
  static constexpr int32_t kNoMinimumFrequency = -1;

  // Each kind of receiver has one place; registering a second or removing none fails.
  [[nodiscard]] virtual int32_t RegisterMixedStreamCallback(MixedAudioReceiver& receiver) = 0;
  [[nodiscard]] virtual int32_t UnRegisterMixedStreamCallback() = 0;
  /// The status is reported in the next pass, and then after every `passesBetween` (at least 1).
  [[nodiscard]] virtual int32_t RegisterMixerStatusCallback(MixerStatusReceiver& receiver,
                                                            uint32_t passesBetween) = 0;
  [[nodiscard]] virtual int32_t UnRegisterMixerStatusCallback() = 0;

  /// Fails if the participant is already in that state.
  [[nodiscard]] virtual int32_t SetMixabilityStatus(MixerParticipant& participant,
                                                    bool mixable) = 0;
  virtual bool MixabilityStatus(const MixerParticipant& participant) const = 0;
  virtual uint32_t AmountOfMixables() const = 0;

  /// 8000, 16000 or 32000 Hz; 12000 and 24000 are rounded up.
  [[nodiscard]] virtual int32_t SetMinimumMixingFrequency(int32_t frequencyHz) = 0;
};

[[nodiscard]] std::unique_ptr<AudioConferenceMixer> CreateAudioConferenceMixer(int32_t id);

}  // namespace kavrel::engine
