// The arithmetic behind Wave's adaptive playout and its delays.
#include <gtest/gtest.h>

#include "audio_device/windows/wave/playout_threshold.h"
#include "audio_device/windows/wave/wave_positions.h"

namespace kavrel {
namespace {

const Tracer kTrace(kTraceUtility);

class Threshold : public ::testing::Test {
 protected:
  Threshold() { threshold.Reset(); }

  // One look is a NeedsBlock followed by its FinishCheck, as the threshold adapts over such pairs.
  // Only the last look's answer is returned.
  bool Look(int queuedMs, int times = 1, bool coarse = false) {
    bool needed = false;
    for (int i = 0; i < times; ++i) {
      needed = threshold.NeedsBlock(queuedMs);
      threshold.FinishCheck(coarse);
    }
    return needed;
  }
  std::pair<int, int> State() const { return {threshold.ThresholdMs(), threshold.FloorMs()}; }

  PlayoutThreshold threshold{kTrace};
};

// The steps share one object, so their order matters: 89 gives an interval of 5 after 70 but 10
// after 71. Around the 80 ms threshold a block is wanted at 88 ms queued and no longer at 89.
TEST_F(Threshold, LooksAgainSoonerWhenOffTarget) {
  const struct {
    int queuedMs;
    bool needed;
    uint32_t intervalMs;
  } kSteps[] = {{70, true, 5},   {89, false, 5}, {71, true, 10},
                {89, false, 10}, {90, false, 2}, {88, true, 10}};
  for (const auto& step : kSteps) {
    EXPECT_EQ(Look(step.queuedMs), step.needed) << step.queuedMs;
    EXPECT_EQ(threshold.CheckIntervalMs(), step.intervalMs) << step.queuedMs;
  }
}

// Starting from 80, empty looks add 15, 15 and then 30. The next 30 change nothing, and the one
// after them adds 10.
TEST_F(Threshold, RisesHarderWithEachUnderrunInARow) {
  for (const auto& expected : {std::pair{95, 35}, {110, 55}, {140, 65}}) {
    Look(0);
    EXPECT_EQ(State(), expected);
  }
  Look(0, 30);
  EXPECT_EQ(State(), std::pair(140, 65)) << "a rise needs time to work";
  Look(0);
  EXPECT_EQ(State(), std::pair(150, 65));
}

// The first fall comes at look 301 and each later one after 11 more, so going from 78 to the floor
// of 25 takes 53 * 11 = 583 looks, well within the 1000 given.
TEST_F(Threshold, FallsSlowlyToItsFloorAndRisesOnceOnALowQueue) {
  Look(80, 300);
  EXPECT_EQ(State().first, 80);
  Look(80);
  EXPECT_EQ(State().first, 79);
  Look(80, 10);
  EXPECT_EQ(State().first, 79);
  Look(80);
  EXPECT_EQ(State().first, 78);
  Look(80, 1000);
  EXPECT_EQ(State(), std::pair(25, 25));

  // At 24 ms the queue is just under the floor. The 31 looks bring a single rise of 10.
  Look(24, 31);
  EXPECT_EQ(State().first, 35);
  threshold.SetFloorMs(100);
  Look(80, 1, /*coarse=*/true);
  EXPECT_EQ(State(), std::pair(100, 100));
}

TEST(WavePositions, DelaysAndDriftHoldAcrossTheWrapOfAnyCounter) {
  for (const int bits : {16, 17, 24, 31, 32}) {
    SCOPED_TRACE(bits);
    const uint64_t range = uint64_t{1} << bits;
    PlayoutPosition playout(kTrace);
    RecordingPosition recording(kTrace);
    PlayoutClockMonitor monitor;
    ClockDrift drift;

    // Counters get near their wrap in several steps, as one would pass for a jump back.
    uint64_t frames = 0;
    playout.AddWritten(50 * 48);
    // Stops 100000 frames short of the wrap: no step for 16 bits, two for 31 and four for 32. The
    // 600 blocks that follow are 288000 frames, so each counter wraps, the 16-bit one four times.
    while (range - frames > 100000) {
      const auto step =
          static_cast<uint32_t>(std::min<uint64_t>(range - frames - 100000, 1U << 30));
      playout.AddWritten(step);
      playout.Update(static_cast<uint32_t>(frames += step));
    }
    recording.Reset(static_cast<uint32_t>(frames));
    // The first reading only gives later ones something to compare with, so its result is not
    // used.
    drift.ClockDriftSamples(static_cast<uint32_t>(frames), static_cast<uint32_t>(frames + 1440));

    for (uint32_t block = 1; block <= 600; ++block) {
      frames += 480;
      // The remainder imitates a counter of that width. Playout has 50 * 48 frames written ahead
      // and recording is 1440 frames ahead, which must read as 50 and 30 ms throughout.
      const auto played = static_cast<uint32_t>(frames % range);
      const auto recorded = static_cast<uint32_t>((frames + 1440) % range);
      playout.AddWritten(480);
      recording.AddRead(480);
      ASSERT_EQ(playout.Update(played), 50) << block;
      ASSERT_EQ(recording.Update(recorded), 30) << block;
      ASSERT_EQ(drift.ClockDriftSamples(played, recorded), 0) << block;
      ASSERT_FALSE(monitor.Lags(played, 50, 5000 + 10 * block)) << block;
    }
  }
}

// Exactly 2000 ms is still accepted and 2001 is not. At the end 480 frames have been read while
// the position stands still, which would make the delay negative, so that is refused too.
TEST(WavePositions, ARecordingDelayPastBeliefIsRefused) {
  RecordingPosition recording(kTrace);
  recording.Reset(1000);
  EXPECT_EQ(recording.Update(1000 + 2000 * 48), 2000);
  EXPECT_EQ(recording.Update(1000 + 2001 * 48), std::nullopt);
  recording.Reset(1000);
  recording.AddRead(480);
  EXPECT_EQ(recording.Update(1000), std::nullopt);
}

}  // namespace
}  // namespace kavrel
