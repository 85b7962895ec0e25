// The filters, tables and decisions that need no clock.
#include <gtest/gtest.h>

#include "platform/tick_counter.h"
#include "support/signals.h"
#include "video_coding/jitter/inter_frame_delay.h"
#include "video_coding/jitter/jitter_estimator.h"
#include "video_coding/receive/timestamp_map.h"
#include "video_coding/receive/video_timing.h"
#include "video_coding/send/content_metrics_processing.h"
#include "video_coding/send/fec_tables.h"
#include "video_coding/send/protection_method.h"
#include "video_coding/send/quality_mode_select.h"
#include "video_coding/send/rate_meters.h"

namespace kavrel::video {
namespace {

// A frame yields a value only when its 90 kHz timestamp is ahead of the last accepted one,
// compared across the 32-bit wrap. The value is the arrival gap minus the media gap, in
// milliseconds.
TEST(VideoEstimatorTest, InterFrameDelayCrossesTheWrapAndIgnoresOlderFrames) {
  InterFrameDelay delay;
  EXPECT_EQ(delay.CalculateDelay(0xFFFFFF00, 1000), 0);
  // From 0xFFFFFF00 to 0x100 is 512 ticks across the wrap, or 5.7 ms, which rounds to 6.
  EXPECT_EQ(delay.CalculateDelay(0x100, 1010), 10 - 6);
  EXPECT_FALSE(delay.CalculateDelay(0xFFFFFFF0, 1020));
  // 900 ticks are 10 ms. The arrival gap is 5 because it is still measured from 1010; had the
  // older frame's 1020 been stored, the result would be -15.
  EXPECT_EQ(delay.CalculateDelay(0x100 + 900, 1015), 5 - 10);
}

TEST(VideoEstimatorTest, RttFollowsOnlyALastingChange) {
  RttFilter filter(0);
  for (int i = 0; i < 40; ++i) filter.Update(200 + i % 3);
  // Four low samples leave the result at 202, the greatest value so far. The fifth shows that the
  // change lasts, and the result becomes 52, the greatest of those five.
  for (int i = 0; i < 4; ++i) filter.Update(50);
  EXPECT_EQ(filter.RttMs(), 202u);
  filter.Update(52);
  EXPECT_EQ(filter.RttMs(), 52u);

  for (int i = 0; i < 100; ++i) filter.Update(50 + i % 3);
  // A single high sample counts at once, unlike a low one, but 5000 is cut to 3000. Five samples
  // of 51 are then enough to come back down.
  filter.Update(5000);
  EXPECT_EQ(filter.RttMs(), 3000u);
  for (int i = 0; i < 5; ++i) filter.Update(51);
  EXPECT_EQ(filter.RttMs(), 51u);
}

// The expected values are 1 ms for a steady stream, 63.2 ms for 40 ms of noise, and 81 ms when
// some frames are 10000 bytes larger than the rest.
TEST(VideoEstimatorTest, JitterCoversTheLargestFrameTheNoiseAndRetransmissions) {
  const struct {
    double noiseMs;
    uint32_t keyFrameBytes;
    double expectedMs;
  } cases[] = {
      {0, 1000, 1},
      {40, 1000, 2.33 * 40 - 30},
      {0, 11000, 1 + 10000 / 125.0},  // the extra bytes at 1 Mbit/s
  };
  for (const auto& c : cases) {
    JitterEstimator estimator(0);
    test::Random random(1);
    double previousBytes = 1000;
    for (int i = 1; i <= 2000; ++i) {
      const uint32_t bytes = i % 50 == 0 ? c.keyFrameBytes : 1000;
      // At 125 bytes a millisecond, a frame of 11000 bytes after one of 1000 comes 80 ms late, and
      // the small frame after it gets -80 ms. Noise is added on top, and the cast below drops the
      // fraction.
      const double delayMs = (bytes - previousBytes) / 125 + c.noiseMs * random.Gaussian();
      estimator.UpdateEstimate(static_cast<int64_t>(delayMs), bytes, false);
      previousBytes = bytes;
    }
    const double estimateMs = estimator.JitterEstimateMs(1);
    EXPECT_NEAR(estimateMs, c.expectedMs, 0.12 * c.expectedMs);

    estimator.UpdateRtt(80);
    // The estimate is read with zero, one and two frames counted as retransmitted and must not
    // change. The third is counted after the last of these reads, so the round trip shows up only
    // in the next check.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(estimator.JitterEstimateMs(1), estimateMs);
      estimator.FrameNacked();
    }
    // The argument scales the round trip that is added: 0.5 * 80 ms gives the 40.
    EXPECT_EQ(estimator.JitterEstimateMs(0.5), estimateMs + 40);
    estimator.ResetNackCount();
    EXPECT_EQ(estimator.JitterEstimateMs(1), estimateMs);
  }
}

TEST(VideoEstimatorTest, ExtrapolatorLearnsTheSendersClockAndAStepInDelay) {
  const int64_t startMs = TickCounter::NowMs();
  TimestampExtrapolator extrapolator(0, startMs);
  // Before the first update there is nothing to extrapolate from, and a marker value is returned
  // instead of a time.
  EXPECT_EQ(extrapolator.ExtrapolateLocalTime(0), TimestampExtrapolator::kUnknown);
  test::Random random(1);
  for (int i = 0; i < 1500; ++i) {
    // 3618 ticks in 40 ms, where 90 kHz gives 3600. The first 500 timestamps lie just below 2^32,
    // so the wrap falls at frame 500, inside the checked range.
    const uint32_t timestamp = 3618 * static_cast<uint32_t>(i - 500);  // half a percent fast
    const int64_t dueMs = startMs + 40 * i + (i < 1000 ? 0 : 500);
    // Frames 201 to 999 and 1201 to 1499 are checked; the 200 after the start and after the step
    // are left for learning.
    const bool settled = i % 1000 > 200;
    if (settled) {
      // The step takes 150 frames to be noticed, and those leave the slope a little off.
      ASSERT_NEAR(extrapolator.ExtrapolateLocalTime(timestamp), dueMs, i < 1000 ? 5 : 60) << i;
    }
    // The update follows the check, so each frame is predicted from earlier frames alone. Arrivals
    // scatter by up to 10 ms either way, yet the prediction must stay within 5 ms before the step.
    extrapolator.Update(dueMs + random.Between(-10, 10), timestamp, false);
  }
}

TEST(VideoEstimatorTest, DelayMovesByATenthOfTheMediaTime) {
  constexpr int64_t kNowMs = 5000;
  VideoTiming timing(0);
  // Moves the delay to this timestamp, then returns how far after now the frame would be shown. A
  // timestamp that is not ahead leaves the delay as it is, so it merely reads the value.
  const auto delayAfter = [&](uint32_t timestamp) {
    timing.UpdateCurrentDelay(timestamp);
    return timing.RenderTimeMs(timestamp, kNowMs) - kNowMs;
  };
  EXPECT_EQ(delayAfter(-4500u), 10);
  timing.SetRequiredDelay(500);
  // From -4500 to 4500 is 9000 ticks, or 100 ms of media, so the delay may grow by 10 ms towards
  // the required 500.
  EXPECT_EQ(delayAfter(4500), 20);
  EXPECT_EQ(delayAfter(-90000u), 20);
  // 899 ticks are just under 10 ms, too little for a whole millisecond of change. The reference
  // stays at 4500, which is why one more tick gives the step to 21.
  EXPECT_EQ(delayAfter(4500 + 899), 20);
  EXPECT_EQ(delayAfter(4500 + 900), 21);

  timing.UpdateCurrentDelay(kNowMs, kNowMs + 30);  // 40 ms late, with the render delay
  // The lateness is added in full: 21 + 40 = 61. Timestamp 0 is older than the last one and
  // changes nothing.
  EXPECT_EQ(delayAfter(0), 61);
  timing.UpdateCurrentDelay(kNowMs, kNowMs + 3000);
  // 3000 ms late would overshoot, so the delay stops at the required 500 plus the 10 ms for
  // rendering.
  EXPECT_EQ(delayAfter(0), 510);
}

TEST(VideoEstimatorTest, SlowestDecodeCountsForTwentySecondsUnlessItIsTheFirst) {
  CodecTimer timer;
  // The first decode takes 500 ms and is left out of the maximum. The 30 ms decode ending at 1000
  // then rules until 21000, when it is 20 seconds old and the 5 ms ones take over.
  timer.StopTimer(0, 500);
  timer.StopTimer(970, 1000);
  for (int64_t nowMs = 1100; nowMs < 25000; nowMs += 100) {
    timer.StopTimer(nowMs - 5, nowMs);
    ASSERT_EQ(timer.RequiredDecodeTimeMs(), nowMs < 21000 ? 30 : 5) << nowMs;
  }
}

TEST(VideoEstimatorTest, TimestampMapForgetsTheOldestAndTheSkipped) {
  TimestampMap map;
  // The tenth entry is stored but pushes out the oldest, which the false result reports. Taking
  // out entry 5 also discards 3 and 4, so 4 is gone at the end.
  for (uint32_t i = 1; i <= 10; ++i) EXPECT_EQ(map.Add(i, {.renderTimeMs = i}), i < 10);
  EXPECT_FALSE(map.Pop(1));
  EXPECT_EQ(map.Pop(2).value().renderTimeMs, 2);
  EXPECT_EQ(map.Pop(5).value().renderTimeMs, 5);
  EXPECT_FALSE(map.Pop(4));
}

TEST(VideoEstimatorTest, SendRateMeters) {
  BitRateMeter bits;
  EXPECT_EQ(bits.Update(1000, 5000), 8000);
  // The 16000 bits so far are divided by the 500 ms they span, giving 32000. One entry alone
  // counts as if spread over a full second.
  EXPECT_EQ(bits.Update(1000, 5500), 32000);
  EXPECT_EQ(bits.Update(0, 6500), 0);

  FrameRateMeter frames;
  frames.AddFrame(5000);
  // One frame has no interval to measure, so the rate is 0.
  EXPECT_EQ(frames.LastRate(), 0);
  for (int i = 1; i <= 200; ++i) frames.AddFrame(5000 + 20 * i);
  EXPECT_EQ(frames.LastRate(), 50);
  // Asking 2 seconds after the last frame empties the window, so a stopped source reads as 0 and
  // not as its former 50.
  EXPECT_EQ(frames.Update(11000), 0);
}

TEST(VideoProtectionTest, FecFactorsPassTheirKnownValuesAndNeverFall) {
  // Takes the losses by value and replaces each with its protection factor, so that a stretch of
  // one table row compares as a list.
  const auto row = [](int rateIndex, std::vector<int> losses) {
    for (int& value : losses) value = FecProtectionFactor(rateIndex, value);
    return losses;
  };
  EXPECT_EQ(row(0, {32, 33, 47, 48, 97, 98, 128}), std::vector({0, 11, 11, 39, 39, 51, 51}));
  EXPECT_EQ(row(10, {0, 1, 2, 3, 4, 5, 6, 7}), std::vector({0, 0, 0, 18, 43, 43, 43, 53}));
  EXPECT_EQ(row(49, {0, 1, 2, 3, 4, 128}), std::vector({0, 13, 27, 40, 54, 127}));
  // Both loops start at 1 because every entry is compared with its lower neighbour in each
  // direction.
  for (int rate = 1; rate <= kMaxFecRateIndex; ++rate) {
    for (int loss = 1; loss <= kMaxFecLoss; ++loss) {
      ASSERT_GE(FecProtectionFactor(rate, loss), FecProtectionFactor(rate, loss - 1));
      ASSERT_GE(FecProtectionFactor(rate, loss), FecProtectionFactor(rate - 1, loss));
    }
  }
}

TEST(VideoProtectionTest, RecoveryMatchesASimulatedIdealCode) {
  // With one source and one repair packet, a loss of 8 in 255 gives 8 * (1 - 8/255) = 7.75, which
  // is returned as 7: results are rounded down.
  for (int loss = 0; loss <= 8; ++loss) EXPECT_EQ(FecRecovery(1, 1, loss), std::max(loss - 1, 0));
  test::Random random(1);
  for (const auto& [source, fec, loss] : {std::tuple{4, 2, 40}, {24, 6, 60}, {24, 24, 128}}) {
    constexpr int kGroups = 20000;
    double recovered = 0;
    for (int group = 0; group < kGroups; ++group) {
      int lost = 0;
      for (int i = 0; i < source + fec; ++i) lost += random.Chance(loss / 255.0);
      // An ideal code repairs a group completely while the losses do not exceed its repair
      // packets, and otherwise nothing.
      if (lost <= fec) recovered += lost;
    }
    // The added half offsets the rounding down on average. The simulated count is scaled to the
    // same 255 steps.
    EXPECT_NEAR(FecRecovery(source, fec, loss) + 0.5, 255 * recovered / kGroups / (source + fec),
                2);
  }
}

TEST(VideoProtectionTest, MethodsTurnConditionsIntoRatesAndCosts) {
  using enum ProtectionType;
  // Loss is in 255ths. Retransmission costs its share of the total: 51/255 is 0.2, and 600 * 0.2 /
  // 1.2 = 100 kbit/s. With both methods, a 5 ms round trip leaves delta frames to retransmission,
  // 37 ms mixes the two, and 100 ms gives the same result as FEC alone. A frame rate or width of 0
  // gives no protection.
  const struct {
    ProtectionType type;
    float loss, rateKbit, frameRate;
    uint32_t rttMs;
    uint16_t width;
    int deltaFec, keyFec;
    float costKbit;
  } cases[] = {
      {kNack, 51, 600, 25, 50, 704, 0, 0, 100},
      {kFec, 0.9f, 1000, 25, 50, 704, 0, 0, 0},
      {kFec, 2, 1000, 25, 50, 704, 64, 170, 100},  // the least for several packets, half a packet
      {kFec, 2, 2000, 25, 50, 704, 64, 170, 400},
      {kFec, 20, 100, 25, 50, 704, 0, 22, 0},  // one packet a frame
      {kFec, 200, 8000, 25, 50, 704, 253, 255, 3984},
      {kFec, 20, 1000, 0, 50, 704, 0, 0, 0},
      {kFec, 20, 1000, 25, 50, 0, 0, 0, 0},
      {kNackFec, 2, 2000, 25, 5, 704, 0, 170, 15.6f},
      {kNackFec, 2, 2000, 25, 37, 704, 29, 170, 204 + 7.8f},
      {kNackFec, 2, 2000, 25, 100, 704, 64, 170, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto method = ProtectionMethod::Create(c.type);
    method->UpdateParameters({.rttMs = c.rttMs,
                              .lossProbability = c.loss / 255,
                              .bitRateKbit = c.rateKbit,
                              .frameRate = c.frameRate,
                              .width = c.width,
                              .height = 576});
    EXPECT_EQ(method->Settings().deltaFecRate, c.deltaFec);
    EXPECT_EQ(method->Settings().keyFecRate, c.keyFec);
    EXPECT_NEAR(method->Settings().requiredBitRateKbit, c.costKbit, 0.5);
  }
}

TEST(VideoQualityModeTest, ContentAveragesKeepTheirPaceAtFrameRateZero) {
  ContentMetricsProcessing content;
  content.SetFrameRate(10);
  // A rate of 0 must not disturb the weights set for 10 frames a second; the averages checked
  // below depend on them.
  content.SetFrameRate(0);
  EXPECT_FALSE(content.LongTermAverage());
  content.Add({.motionMagnitude = 1, .motionClusterSpread = 1});
  content.Add({.motionMagnitude = 2, .sourceWidth = 640});
  // The long-term average goes a hundredth of the way from 1 to 2, the short-term one half of it.
  // The cluster spread is not smoothed, or it would be 0.99 here.
  EXPECT_FLOAT_EQ(content.LongTermAverage()->motionMagnitude, 1.01f);
  EXPECT_EQ(content.LongTermAverage()->motionClusterSpread, 0);
  EXPECT_EQ(content.LongTermAverage()->sourceWidth, 640u);
  EXPECT_EQ(content.ShortTermAverage()->motionMagnitude, 1.5f);
}

// Within a case the selector is kept, so its earlier reductions count against later ones. A step
// without metrics makes it decide nothing and lets the next one reduce again.
TEST(VideoQualityModeTest, ReductionsHaveLimits) {
  const ContentMetrics moving = {.motionMagnitude = 0.1f};
  const ContentMetrics detailed = {.spatialError = 0.2f};
  const QualityModeDecision keep, halveSize = {2, 2, 1}, halveRate = {1, 1, 2};
  using Step = std::pair<std::optional<ContentMetrics>, QualityModeDecision>;
  const struct {
    uint32_t width;
    float frameRate;
    std::vector<Step> steps;
  } cases[] = {
      {352, 30, {{moving, halveSize}, {moving, keep}, {std::nullopt, keep}, {moving, halveSize}}},
      {352, 30, {{detailed, halveRate}, {detailed, halveRate}, {detailed, keep}}},
      {352, 30, {{moving, halveSize}, {detailed, halveRate}, {detailed, keep}}},
      {176, 30, {{moving, keep}, {detailed, halveRate}}},
      {352, 8, {{detailed, keep}, {moving, halveSize}}},
      {352, 30, {{ContentMetrics{}, keep}}},
  };
  for (const auto& c : cases) {
    QualityModeSelect select;
    QualityModeDecision decision;
    EXPECT_EQ(select.Select(moving, decision), kVideoUninitialized);
    for (const auto& [content, expected] : c.steps) {
      // Initialising again does not clear the reductions already made. The same frame rate is
      // passed at each step, so the third request for half the rate is refused because of the two
      // before it, not because of the rate given.
      EXPECT_EQ(select.Initialize(20, c.frameRate, c.width, 144), 0);
      select.RecordRates(20, 20000, c.frameRate);
      EXPECT_EQ(select.Select(content, decision), kVideoOk);
      EXPECT_EQ(decision, expected) << "case " << &c - cases;
    }
  }
}

}  // namespace
}  // namespace kavrel::video
