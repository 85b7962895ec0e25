// The conference mixer's choice of who is heard, and the fades that hide a change of choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/mixer/conference_mixer.h"
#include "platform/audio_frame.h"

namespace kavrel::engine {

inline constexpr size_t kMaxMixedParticipants = 3;

/// A participant with the frame it fills in every pass, so that a pass never allocates.
struct MixerSeat {
  explicit MixerSeat(MixerParticipant& holder) : participant(holder) {}

  MixerParticipant& participant;
  bool wasMixed = false;  ///< In the previous pass.
  AudioFrame frame;
};

/// Speakers come first, the loudest if there are too many. Free places go to silent participants,
/// to those already in the mix before newcomers.
class SpeakerSelection {
 public:
  using Seats = std::vector<MixerSeat*>;

  SpeakerSelection();

  /// A pass is Begin, Offer for every seat whose frame is filled, and Finish.
  void Begin();
  void Offer(MixerSeat& seat);
  void Finish();

  /// The frames of newcomers have been faded in.
  const Seats& Mixed() const { return _mixed; }
  /// Speakers who lost their place in this pass. Their frames have been faded out.
  const Seats& FadingOut() const { return _fadingOut; }

 private:
  void OfferSpeaker(MixerSeat& seat);
  void OfferListener(MixerSeat& seat);
  void Drop(MixerSeat& seat);

  Seats _mixed;  ///< Until Finish, only speakers.
  Seats _listenersInMix;
  Seats _newListeners;
  Seats _fadingOut;
};

}  // namespace kavrel::engine
