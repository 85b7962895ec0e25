/*
 * Checks the plain records that carry audio and its fragment table. Frames are filled, added and
 * assigned, with the sizes chosen at the edge of the 3840 samples that a frame holds over all its
 * channels. The fields are then read directly to see what a refused operation has left untouched.
 */
#include <gmock/gmock.h>

#include <array>

#include "platform/audio_frame.h"
#include "platform/media_records.h"

namespace kavrel {
namespace {

using testing::Each;
using testing::ElementsAre;

// Builds a mono frame with `length` samples of the same value, so a look at one sample tells where
// the data came from.
AudioFrame Frame(int16_t value, uint16_t length, VADActivity activity = kVadPassive,
                 SpeechType type = kNormalSpeech) {
  const std::vector<int16_t> samples(length, value);
  AudioFrame frame;
  EXPECT_EQ(frame.UpdateFrame(1, 2, samples.data(), length, 16000, type, activity, 1, 3, 4), 0);
  return frame;
}

TEST(AudioFrame, RefusedUpdateKeepsTheFieldsButNoSamples) {
  // 3841 samples, or 1921 for each of two channels (3842), are too many, and 0 or 3 channels are
  // not accepted. The id and frequency are stored even so, while the length drops to 0.
  for (const auto& [length, channels] : {std::array{3841, 1}, {1921, 2}, {160, 0}, {160, 3}}) {
    AudioFrame frame = Frame(5, 160);
    EXPECT_EQ(frame.UpdateFrame(9, 8, nullptr, length, 32000, kCNG, kVadActive, channels), -1);
    EXPECT_EQ(frame._payloadDataLengthInSamples, 0);
    EXPECT_EQ(frame._id, 9);
    EXPECT_EQ(frame._frequencyInHz, 32000);
    EXPECT_EQ(frame._payloadData[0], 5);
  }
}

TEST(AudioFrame, NullDataIsSilence) {
  // Fills the whole buffer with 5 first, so a sample that was not cleared would show.
  AudioFrame frame = Frame(5, 3840);
  EXPECT_EQ(frame.UpdateFrame(0, 0, nullptr, 1920, 48000, kPLC, kVadPassive, 2), 0);
  EXPECT_EQ(frame.Samples().size(), 3840u);
  EXPECT_THAT(frame._payloadData, Each(0));
}

TEST(AudioFrame, SumSaturatesAndMergesTheVerdicts) {
  struct Case {
    int16_t a, b, sum;
    VADActivity other, merged;
  };
  // 40000 and -40000 are clamped to the 16-bit limits. Against a passive frame, an unknown or
  // active verdict wins.
  for (const Case& c : {Case{30000, 10000, 32767, kVadUnknown, kVadUnknown},
                        Case{-30000, -10000, -32768, kVadActive, kVadActive},
                        Case{100, -30, 70, kVadPassive, kVadPassive}}) {
    AudioFrame frame = Frame(c.a, 2);
    frame += Frame(c.b, 2, c.other, kCNG);
    EXPECT_EQ(frame._payloadData[1], c.sum);
    EXPECT_EQ(frame._vadActivity, c.merged);
    EXPECT_EQ(frame._speechType, kUndefined);
    EXPECT_EQ(frame._energy, AudioFrame::kEnergyUnset);
  }
}

TEST(AudioFrame, OnlyAnEmptyFrameTakesAnotherLength) {
  AudioFrame empty;
  empty += Frame(7, 320);
  EXPECT_EQ(empty._payloadDataLengthInSamples, 320);
  EXPECT_EQ(empty._payloadData[319], 7);
  // An empty frame takes over the samples and their length, but not the frequency.
  EXPECT_EQ(empty._frequencyInHz, 0);

  AudioFrame shorter = Frame(1, 160);
  shorter += Frame(7, 320, kVadActive);
  EXPECT_EQ(shorter._payloadData[0], 1);
  // With 160 samples against 320 the whole sum is skipped, so the active verdict is not merged
  // either.
  EXPECT_EQ(shorter._vadActivity, kVadPassive);
}

TEST(AudioFrame, OverlongStereoChangesNothing) {
  AudioFrame overlong = Frame(7, 1921);
  // 1921 samples are fine in mono. Changing the field afterwards makes them 3842, which both the
  // sum and the assignment must catch.
  overlong._audioChannel = 2;
  AudioFrame target;
  target._audioChannel = 2;
  target += overlong;
  target = overlong;
  EXPECT_EQ(target._payloadDataLengthInSamples, 0);
  EXPECT_EQ(target._id, -1);
}

TEST(FragmentationInfo, GrowsWithZerosAndCopiesExactly) {
  FragmentationInfo sparse;
  sparse.fragmentationVectorSize = 1;
  sparse.fragmentationLength = {40};

  FragmentationInfo grown = sparse;
  grown.VerifyAndAllocateFragmentationHeader(2);
  // Asking for fewer entries than there are does not shrink the table.
  grown.VerifyAndAllocateFragmentationHeader(1);
  EXPECT_EQ(grown.fragmentationVectorSize, 2);
  EXPECT_THAT(grown.fragmentationLength, ElementsAre(40, 0));
  EXPECT_THAT(grown.fragmentationPlType, ElementsAre(0, 0));

  grown.CopyFrom(sparse);
  EXPECT_THAT(grown.fragmentationLength, ElementsAre(40));
  // The copy takes over the empty vector as it is, dropping the zeros added by growing.
  EXPECT_TRUE(grown.fragmentationPlType.empty());
}

}  // namespace
}  // namespace kavrel
