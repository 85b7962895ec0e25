#include "engine/mixer/conference_mixer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "engine/mixer/audio_frame_operations.h"
#include "engine/mixer/time_scheduler.h"

namespace kavrel::engine {
namespace {

using testing::Each;
using testing::ElementsAre;

/// Gives a constant, so that a sum tells who is in it.
struct Participant : MixerParticipant {
  Participant(int32_t number, int16_t constant, VADActivity activity)
      : id(number), value(constant), vad(activity) {}

  int32_t GetAudioFrame(int32_t /*mixerId*/, AudioFrame& frame) override {
    EXPECT_EQ(frame.UpdateFrame(id, 0, nullptr, static_cast<uint16_t>(frame._frequencyInHz / 100),
                                frame._frequencyInHz, kNormalSpeech, vad),
              0);
    std::ranges::fill(frame.Samples(), value);
    AudioFrameOperations::Pan(1, rightGain, frame);
    return result;
  }
  int32_t NeededFrequency(int32_t /*mixerId*/) override { return frequencyHz; }

  int32_t id;
  int16_t value;
  VADActivity vad;
  int32_t frequencyHz = 16000;
  float rightGain = 1;
  int32_t result = 0;
};

class ConferenceMixerTest : public testing::Test,
                            protected MixedAudioReceiver,
                            protected MixerStatusReceiver {
 protected:
  ConferenceMixerTest() { EXPECT_EQ(mixer->RegisterMixedStreamCallback(*this), 0); }

  Participant& Join(int16_t value, VADActivity vad = kVadActive) {
    participants.emplace_back(static_cast<int32_t>(participants.size()), value, vad);
    EXPECT_EQ(mixer->SetMixabilityStatus(participants.back(), true), 0);
    return participants.back();
  }

  std::vector<int16_t> Pass() {
    EXPECT_EQ(mixer->Process(), 0);
    ++passes;
    return {mix.Samples().begin(), mix.Samples().end()};
  }

  /// Once the fades are over.
  std::vector<int16_t> Settled() {
    Pass();
    return Pass();
  }

  void NewMixedAudio(int32_t /*id*/, const AudioFrame& frame) override { mix = frame; }
  void MixedParticipants(int32_t /*id*/, std::span<const ParticipantStatistics> list) override {
    reportedInPass.push_back(passes);
    mixedCount = list.size();
  }
  void VADPositiveParticipants(int32_t /*id*/,
                               std::span<const ParticipantStatistics> list) override {
    speaking.clear();
    for (const ParticipantStatistics& entry : list) speaking.push_back(entry.participant);
  }
  void MixedAudioLevel(int32_t /*id*/, uint32_t newLevel) override { level = newLevel; }

  std::deque<Participant> participants;
  const std::unique_ptr<AudioConferenceMixer> mixer = CreateAudioConferenceMixer(1);
  AudioFrame mix;
  int passes = 0;
  std::vector<int> reportedInPass;
  size_t mixedCount = 0;
  std::vector<int32_t> speaking;
  uint32_t level = 0;
};

TEST_F(ConferenceMixerTest, MixesAtTheHighestRateNeeded) {
  EXPECT_EQ(Pass(), std::vector<int16_t>(80, 0));
  Participant& participant = Join(1);
  for (const auto& [neededHz, mixedHz] :
       {std::pair{8000, 8000}, {12000, 16000}, {24000, 32000}, {32000, 32000}}) {
    participant.frequencyHz = neededHz;
    EXPECT_EQ(std::ssize(Pass()), mixedHz / 100);
  }
  participant.frequencyHz = 44100;
  EXPECT_EQ(mixer->Process(), -1);

  participant.frequencyHz = 8000;
  EXPECT_EQ(mixer->SetMinimumMixingFrequency(44100), -1);
  EXPECT_EQ(mixer->SetMinimumMixingFrequency(24000), 0);
  EXPECT_EQ(Pass().size(), 320U);
}

// Summed in 32 bits, the energy of 5200 wraps to less than that of 1000.
TEST_F(ConferenceMixerTest, KeepsTheThreeLoudestHoweverLoud) {
  for (const int16_t value : {1000, 5200, 2000, 9000, 500}) Join(value);
  EXPECT_THAT(Settled(), Each(5200 + 2000 + 9000));
  participants[0].value = 30000;
  EXPECT_THAT(Settled(), Each(32767));
}

TEST_F(ConferenceMixerTest, CrossFadesWhenALouderSpeakerTakesAPlace) {
  for (const int16_t value : {1000, 2000, 3000}) Join(value);
  Settled();
  Join(8000);
  const std::vector<int16_t> change = Pass();
  for (size_t i = 0; i < change.size(); ++i) {
    const double progress = std::min(static_cast<double>(i) / 79, 1.0);
    ASSERT_NEAR(change[i], 5000 + 1000 * (1 - progress) + 8000 * progress, 2.5) << i;
  }
  EXPECT_THAT(Pass(), Each(13000));
}

TEST_F(ConferenceMixerTest, FreePlacesGoToListenersWhoWereAlreadyHeard) {
  Participant& newcomer = Join(1, kVadPassive);
  newcomer.result = -1;
  Join(10, kVadPassive);
  Join(100, kVadUnknown);
  Join(1000);
  EXPECT_THAT(Settled(), Each(1110));
  newcomer.result = 0;
  EXPECT_THAT(Settled(), Each(1110));
  newcomer.vad = kVadActive;
  EXPECT_THAT(Settled(), Each(1011));
}

TEST_F(ConferenceMixerTest, APannedParticipantIsMixedWithMonoOnesWhereverItStands) {
  for (const int16_t value : {1, 10, 100}) Join(value);
  for (Participant& panned : participants) {
    panned.rightGain = 0;
    const std::vector<int16_t> stereo = Settled();
    ASSERT_EQ(stereo.size(), 320U);
    EXPECT_THAT(std::span(stereo).last(2), ElementsAre(111, 111 - panned.value));
    panned.rightGain = 1;
  }
}

TEST_F(ConferenceMixerTest, ParticipantsJoinAndLeaveOnce) {
  Participant& participant = Join(7);
  EXPECT_EQ(mixer->SetMixabilityStatus(participant, true), -1);
  EXPECT_TRUE(mixer->MixabilityStatus(participant));
  EXPECT_EQ(mixer->AmountOfMixables(), 1U);
  EXPECT_EQ(mixer->SetMixabilityStatus(participant, false), 0);
  EXPECT_EQ(mixer->SetMixabilityStatus(participant, false), -1);
  EXPECT_THAT(Pass(), Each(0));
}

TEST_F(ConferenceMixerTest, ReportsItsStatusAtOnceAndThenPeriodically) {
  Join(0, kVadPassive);
  Join(20000);
  EXPECT_EQ(mixer->RegisterMixerStatusCallback(*this, 0), -1);
  ASSERT_EQ(mixer->RegisterMixerStatusCallback(*this, 100), 0);
  while (passes < 250) Pass();
  EXPECT_THAT(reportedInPass, ElementsAre(0, 101, 202));
  EXPECT_EQ(mixedCount, 2U);
  EXPECT_THAT(speaking, ElementsAre(1));
  EXPECT_EQ(level, 8U);
}

TEST(TimeScheduler, MakesUpForMissedPeriodsAndStaysOnItsGrid) {
  TimeScheduler scheduler(10);
  scheduler.UpdateScheduler(1000);
  EXPECT_EQ(scheduler.TimeToNextUpdate(1003), 7);
  int updates = 0;
  for (; scheduler.TimeToNextUpdate(1034) == 0; ++updates) scheduler.UpdateScheduler(1034);
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(scheduler.TimeToNextUpdate(1034), 6);
}

}  // namespace
}  // namespace kavrel::engine
