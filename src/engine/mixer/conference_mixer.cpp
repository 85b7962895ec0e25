/*
 * Mixes the participants' audio in passes of 10 ms, each made by a call to Process. A pass settles
 * on one rate, asks every seat for a frame, lets SpeakerSelection choose who is heard, adds up the
 * chosen frames and hands the mix to the receiver, with status reports at intervals. A seat ties a
 * participant to its current frame and to whether it was mixed in the last pass. One lock covers
 * the whole pass, callbacks included, so another thread that unregisters a receiver or removes a
 * participant waits for the pass, and no later pass calls what was removed.
 */
#include "engine/mixer/conference_mixer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <optional>
#include <string_view>

#include "engine/mixer/audio_frame_operations.h"
#include "engine/mixer/audio_level.h"
#include "engine/mixer/speaker_selection.h"
#include "engine/mixer/time_scheduler.h"
#include "platform/critical_section.h"
#include "platform/text.h"
#include "platform/tick_counter.h"
#include "platform/trace.h"

namespace kavrel::engine {
namespace {

constexpr int32_t kLowestFrequencyHz = 8000;
constexpr int64_t kPassMs = 10;

// Rounds up to a rate the mixer works at: 12000 becomes 16000 and 24000 becomes 32000. Any rate
// not listed gives nothing, which makes Process fail and SetMinimumMixingFrequency refuse.
std::optional<int32_t> MixingFrequencyFor(int32_t neededHz) {
  switch (neededHz) {
    case 8000: return 8000;
    case 12000:
    case 16000: return 16000;
    case 24000:
    case 32000: return 32000;
    default: return std::nullopt;
  }
}

class AudioConferenceMixerImpl final : public AudioConferenceMixer {
 public:
  explicit AudioConferenceMixerImpl(int32_t id) : _trace(kTraceAudioMixS, id) {
    _trace.Memory("kavrel::AudioConferenceMixerImpl::AudioConferenceMixerImpl created");
  }
  ~AudioConferenceMixerImpl() override {
    _trace.Memory("kavrel::AudioConferenceMixerImpl::~AudioConferenceMixerImpl deleted");
  }

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  int32_t TimeUntilNextProcess() override;
  [[nodiscard]] int32_t Process() override;

  [[nodiscard]] int32_t RegisterMixedStreamCallback(MixedAudioReceiver& receiver) override;
  [[nodiscard]] int32_t UnRegisterMixedStreamCallback() override;
  [[nodiscard]] int32_t RegisterMixerStatusCallback(MixerStatusReceiver& receiver,
                                                    uint32_t passesBetween) override;
  [[nodiscard]] int32_t UnRegisterMixerStatusCallback() override;
  [[nodiscard]] int32_t SetMixabilityStatus(MixerParticipant& participant, bool mixable) override;
  bool MixabilityStatus(const MixerParticipant& participant) const override;
  uint32_t AmountOfMixables() const override;
  [[nodiscard]] int32_t SetMinimumMixingFrequency(int32_t frequencyHz) override;

 private:
  struct StatusSubscription {
    MixerStatusReceiver* receiver = nullptr;
    uint32_t passesBetween = 0;
    // Counts down once per pass; the pass that finds 0 reports.
    uint32_t passesLeft = 0;
  };

  std::list<MixerSeat>::const_iterator FindSeat(const MixerParticipant& participant) const;
  int32_t NeededFrequency();
  void GetVIPAudio(int32_t frequencyHz);
  void MixSelection(int32_t frequencyHz);
  void ReportStatusIfDue();

  Tracer _trace;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();  ///< Guards the rest.
  MixedAudioReceiver* _mixReceiver = nullptr;
  StatusSubscription _status;
  int32_t _minimumFrequencyHz = kNoMinimumFrequency;
  // A list, because the selection hands out pointers to seats, and these stay valid while other
  // seats come and go.
  std::list<MixerSeat> _seats;  ///< In the order of joining.
  // Its seats are those of the latest pass, and one of them may have been removed since. Read it
  // only within a pass, after Finish.
  SpeakerSelection _selection;
  AudioFrame _mix;
  // Counts samples per channel, not time: a pass at 16000 Hz adds 160.
  uint32_t _timestamp = 0;
  TimeScheduler _scheduler{kPassMs};
  // Half of the held peak is carried over after each reading, where the default shift keeps a
  // quarter, so this level falls more slowly.
  AudioLevel _level{/*decayShift=*/1};
};

int32_t AudioConferenceMixerImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                          uint32_t& position) const {
  constexpr std::string_view kVersion = "Audio Conference Mixer Module 1.1.0";
  // What the caller's buffer holds so far, which need not be terminated, as far as a line shows.
  constexpr size_t kMaxShownChars = 255;
  const char* const held = version ? version : "";
  // The length is bounded because the buffer may hold no terminator. The sum is made as size_t, so
  // that two large 32-bit values do not wrap.
  const size_t heldLength =
      version ? strnlen(version,
                        std::min<size_t>(size_t{position} + remainingBufferInBytes, kMaxShownChars))
              : 0;
  _trace.ModuleCall("Version(version%.*s,remainingBufferLengthInBytes:%u,position:%u)",
                    static_cast<int>(heldLength), held, remainingBufferInBytes, position);
  if (!version) return _trace.Fail(kTraceWarning, "Invalid in argument to GetVersion()");
  if (!CopyText({version + position, remainingBufferInBytes}, kVersion)) {
    return _trace.Fail(kTraceWarning, "Too small buffer in GetVersion()");
  }
  // The extra one is for the terminator. The text has 35 characters, so a position of 10 with 100
  // bytes left becomes 46 with 64 left. A failed call leaves both values as they were.
  remainingBufferInBytes -= kVersion.size() + 1;
  position += kVersion.size() + 1;
  return 0;
}

int32_t AudioConferenceMixerImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId(new id:%d)", id);
  _trace.SetId(id);
  return 0;
}

int32_t AudioConferenceMixerImpl::TimeUntilNextProcess() {
  _trace.ModuleCall("TimeUntilNextProcess()");
  const ScopedLock lock(*_lock);
  return static_cast<int32_t>(_scheduler.TimeToNextUpdate(TickCounter::NowMs()));
}

int32_t AudioConferenceMixerImpl::Process() {
  const ScopedLock lock(*_lock);
  // Comes before anything that can fail, so a pass that ends in -1 counts as made for the
  // schedule.
  _scheduler.UpdateScheduler(TickCounter::NowMs());
  const std::optional<int32_t> frequencyHz = MixingFrequencyFor(NeededFrequency());
  // No participant has been asked for audio yet, and the timestamp and the status countdown have
  // not moved.
  if (!frequencyHz) return -1;

  GetVIPAudio(*frequencyHz);
  MixSelection(*frequencyHz);
  // The receiver gets a reference to the member frame, which the next pass overwrites.
  if (_mixReceiver) _mixReceiver->NewMixedAudio(_trace.Id(), _mix);
  ReportStatusIfDue();
  return 0;
}

// Asked anew in each pass, so the rate follows the participants as they change. With needs of 8000
// and 24000 the result is 24000, which Process then rounds up to 32000. Without participants it is
// the minimum, or 8000.
int32_t AudioConferenceMixerImpl::NeededFrequency() {
  int32_t neededHz = std::max(kLowestFrequencyHz, _minimumFrequencyHz);
  for (MixerSeat& seat : _seats) {
    neededHz = std::max(neededHz, seat.participant.NeededFrequency(_trace.Id()));
  }
  return neededHz;
}

void AudioConferenceMixerImpl::GetVIPAudio(int32_t frequencyHz) {
  _trace.Stream("GetVIPAudio(mixList,rampOutList,mixParticipantList,%zu)", kMaxMixedParticipants);
  // The frame lists of the last pass are emptied as this one begins.
  _trace.Stream("ClearAudioFrameList(audioFrameList)");
  _selection.Begin();
  // Each frame is emptied first, so nothing of the last pass can be left in it, and it carries the
  // mixing rate into the participant's GetAudioFrame.
  for (MixerSeat& seat : _seats) {
    // An empty frame always fits.
    static_cast<void>(
        seat.frame.UpdateFrame(-1, 0, nullptr, 0, frequencyHz, kUndefined, kVadUnknown));
    // A participant without a frame is left out of this pass only; its seat remains and it is
    // asked again in the next.
    if (seat.participant.GetAudioFrame(_trace.Id(), seat.frame) == 0) {
      _selection.Offer(seat);
    } else {
      _trace.Warning("failed to GetAudioFrame() from participant");
    }
  }
  _selection.Finish();

  _trace.Stream("UpdateMixedStatus(mixedParticipantsMap)");
  // This waits until after Finish, so that during the selection the flags still tell of the
  // previous pass. Seats that are fading out are not in Mixed() and so end up with false.
  for (MixerSeat& seat : _seats) seat.wasMixed = false;
  for (MixerSeat* seat : _selection.Mixed()) seat->wasMixed = true;
}

void AudioConferenceMixerImpl::MixSelection(int32_t frequencyHz) {
  const auto samplesPerChannel = static_cast<uint16_t>(frequencyHz / 100);
  // At the mixer's rates, 10 ms fit.
  static_cast<void>(_mix.UpdateFrame(-1, _timestamp, nullptr, samplesPerChannel, frequencyHz,
                                     kNormalSpeech, kVadPassive));
  // Advances even if nobody is mixed, so that silent passes leave no gap in the timestamps. The
  // unsigned value wraps round at its end.
  _timestamp += samplesPerChannel;

  const auto addAll = [this](const SpeakerSelection::Seats& seats) {
    for (MixerSeat* seat : seats) {
      // One panned participant makes the whole mix stereo.
      // Both are mono before they turn stereo, and 10 ms always fit in stereo.
      if (seat->frame._audioChannel > _mix._audioChannel) {
        static_cast<void>(AudioFrameOperations::MonoToStereo(_mix));
      }
      // Once the mix is stereo, each later mono frame is widened to match. With a mono, a stereo
      // and a mono participant, the second widens the mix that already holds the first, and the
      // third is widened here. The addition below thus gets equal channel counts.
      if (seat->frame._audioChannel < _mix._audioChannel) {
        static_cast<void>(AudioFrameOperations::MonoToStereo(seat->frame));
      }
      _mix += seat->frame;
    }
  };
  _trace.Stream("MixFromList(mixedAudioFrame, audioFrameList)");
  addAll(_selection.Mixed());
  // Those fading out are heard but not reported.
  _trace.Stream("MixAnonomouslyFromList(mixedAudioFrame, audioFrameList)");
  // Added after the mixed seats and in the same way, but kept out of the lists that
  // ReportStatusIfDue builds.
  addAll(_selection.FadingOut());
  _level.ComputeLevel(_mix.Samples().first(samplesPerChannel));
}

void AudioConferenceMixerImpl::ReportStatusIfDue() {
  // With passesBetween at 2, a report is followed by two passes without one: they find 2 and 1,
  // and the third finds 0 and reports. The decrement then wraps the unsigned count, which the next
  // line overwrites. Without a receiver nothing is counted.
  if (!_status.receiver || _status.passesLeft-- > 0) return;
  _status.passesLeft = _status.passesBetween;

  // Both arrays rely on the selection mixing at most kMaxMixedParticipants seats. They live on the
  // stack, so a receiver must copy the entries it wants to keep.
  std::array<ParticipantStatistics, kMaxMixedParticipants> mixed;
  std::array<ParticipantStatistics, kMaxMixedParticipants> speaking;
  size_t mixedCount = 0;
  size_t speakingCount = 0;
  _trace.Stream("UpdateVADPositiveParticipants(mixList)");
  for (const MixerSeat* seat : _selection.Mixed()) {
    const ParticipantStatistics entry = {seat->frame._id, seat->frame._volume};
    mixed[mixedCount++] = entry;
    if (seat->frame._vadActivity == kVadActive) speaking[speakingCount++] = entry;
  }
  _status.receiver->MixedParticipants(_trace.Id(), std::span(mixed).first(mixedCount));
  _status.receiver->VADPositiveParticipants(_trace.Id(), std::span(speaking).first(speakingCount));
  _status.receiver->MixedAudioLevel(_trace.Id(), _level.Level());
}

int32_t AudioConferenceMixerImpl::RegisterMixedStreamCallback(MixedAudioReceiver& receiver) {
  _trace.ModuleCall("RegisterMixedStreamCallback(mixReceiver)");
  const ScopedLock lock(*_lock);
  // There is room for one receiver, and a second is refused until the first is unregistered. Only
  // its address is kept, so it must live until then.
  if (_mixReceiver) return -1;
  _mixReceiver = &receiver;
  return 0;
}

int32_t AudioConferenceMixerImpl::UnRegisterMixedStreamCallback() {
  _trace.ModuleCall("UnRegisterMixedStreamCallback()");
  const ScopedLock lock(*_lock);
  return std::exchange(_mixReceiver, nullptr) ? 0 : -1;
}

int32_t AudioConferenceMixerImpl::RegisterMixerStatusCallback(MixerStatusReceiver& receiver,
                                                              uint32_t passesBetween) {
  _trace.ModuleCall("RegisterMixerStatusCallback(mixerStatusCallback,%u)", passesBetween);
  if (passesBetween == 0) {
    return _trace.Fail(kTraceWarning, "amountOf10MsBetweenCallbacks(%u) needs to be larger than 0",
                       passesBetween);
  }
  const ScopedLock lock(*_lock);
  if (_status.receiver) {
    return _trace.Fail(kTraceWarning, "Mixer status callback already registered");
  }
  // The countdown starts at 0, so the first pass that gets through after registration reports at
  // once.
  _status = {&receiver, passesBetween, 0};
  return 0;
}

int32_t AudioConferenceMixerImpl::UnRegisterMixerStatusCallback() {
  _trace.ModuleCall("UnRegisterMixerStatusCallback()");
  const ScopedLock lock(*_lock);
  if (!_status.receiver) return _trace.Fail(kTraceWarning, "Mixer status callback not registered");
  _status = {};
  return 0;
}

int32_t AudioConferenceMixerImpl::SetMixabilityStatus(MixerParticipant& participant, bool mixable) {
  _trace.ModuleCall("SetMixabilityStatus(participant,mixable:%s)", mixable ? "true" : "false");
  const ScopedLock lock(*_lock);
  const auto seat = FindSeat(participant);
  // Both sides true means the participant is in already, both false that it is out already, and
  // either is refused. Beyond this test, a seat that is to be erased is known to exist.
  if ((seat != _seats.end()) == mixable) {
    return _trace.Fail(kTraceWarning, "Mixable is aready %s", mixable ? "ON" : "off");
  }
  if (mixable) {
    _trace.Stream("AddParticipantToList(participant, participantList)");
    // The seat refers to the participant and does not copy it, so the participant must stay alive
    // until it is made unmixable again.
    _seats.emplace_back(participant);
  } else {
    _trace.Stream("RemoveParticipantFromList(participant, participantList)");
    _seats.erase(seat);
  }
  return 0;
}

bool AudioConferenceMixerImpl::MixabilityStatus(const MixerParticipant& participant) const {
  _trace.ModuleCall("MixabilityStatus(participant,mixable)");
  const ScopedLock lock(*_lock);
  return FindSeat(participant) != _seats.end();
}

uint32_t AudioConferenceMixerImpl::AmountOfMixables() const {
  _trace.ModuleCall("AmountOfMixables(amountOfMixableParticipants)");
  const ScopedLock lock(*_lock);
  return static_cast<uint32_t>(_seats.size());
}

int32_t AudioConferenceMixerImpl::SetMinimumMixingFrequency(int32_t frequencyHz) {
  // The rounded rate is what gets stored, so a minimum of 12000 acts as 16000. kNoMinimumFrequency
  // passes unchanged and lifts an earlier minimum. A refused rate leaves the old one in force, and
  // a new one counts from the next pass.
  const std::optional<int32_t> minimumHz =
      frequencyHz == kNoMinimumFrequency ? frequencyHz : MixingFrequencyFor(frequencyHz);
  if (!minimumHz) {
    return _trace.Fail("SetMinimumMixingFrequency incorrect frequency: %i", frequencyHz);
  }
  const ScopedLock lock(*_lock);
  _minimumFrequencyHz = *minimumHz;
  return 0;
}

// Participants are told apart by address, so two equal objects are still two participants. The
// caller must hold the lock, and must go on holding it while it uses the iterator.
std::list<MixerSeat>::const_iterator AudioConferenceMixerImpl::FindSeat(
    const MixerParticipant& participant) const {
  _trace.Stream("IsParticipantInList(participant,participantList)");
  return std::ranges::find(_seats, &participant,
                           [](const MixerSeat& seat) { return &seat.participant; });
}

}  // namespace

std::unique_ptr<AudioConferenceMixer> CreateAudioConferenceMixer(int32_t id) {
  // No mixer exists yet, so a temporary tracer with the same id writes this line.
  Tracer(kTraceAudioMixS, id).ModuleCall("CreateAudioConferenceMixer");
  return std::make_unique<AudioConferenceMixerImpl>(id);
}

}  // namespace kavrel::engine
