/*
 * Checks the arithmetic of rate control class by class, with times passed in as numbers and random
 * input from fixed seeds, so that runs repeat. The counters turn bytes into bitrates.
 * TMMBRSetKeeper reduces the limits that peers ask for to those that matter, and SendRateManager
 * combines such bounds with reported loss. On the receiving side, CongestionDetector judges the
 * link and ReceiveRateController turns such judgements into an estimate. These objects keep state,
 * so the order of steps within a test matters.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "rtp_rtcp/rate_control/congestion_detector.h"
#include "rtp_rtcp/rate_control/rate_counter.h"
#include "rtp_rtcp/rate_control/rate_window.h"
#include "rtp_rtcp/rate_control/receive_rate_controller.h"
#include "rtp_rtcp/rate_control/send_rate_manager.h"
#include "rtp_rtcp/rate_control/tmmbr_set_keeper.h"
#include "support/signals.h"

namespace kavrel::test {
namespace {

TEST(RateCounter, AveragesIntervalsByTheirLength) {
  RateCounter counter;
  counter.Update(99999);
  counter.Process(50000);  // too long an interval to count
  for (int i = 0; i < 100; ++i) counter.Update(100);
  counter.Process(51000);
  // 100 packets of 100 bytes in one second make 80000 bit/s. The 99999 bytes before them went with
  // the interval that was thrown away.
  EXPECT_EQ(counter.PacketRate(), 100U);
  EXPECT_EQ(counter.CurrentBitrate(51000), 80000U);

  counter.Update(1000);
  counter.Process(51100);  // too short
  EXPECT_EQ(counter.CurrentBitrate(51100), 80000U);
  // The call at 51100 kept the 1000 bytes and the start of the interval, so this interval is a
  // full second at 8000 bit/s. Its average with 80000 is 44000.
  counter.Process(52000);
  EXPECT_EQ(counter.CurrentBitrate(52000), 44000U);
}

TEST(RateWindow, ForgetsAfterTwoSeconds) {
  RateWindow window;
  window.Update(1000, 500);
  // An entry of age 0 counts as if spread over one second.
  EXPECT_EQ(window.BitRate(500), 8000U);
  window.Update(500, 1000);
  // Entries count up to an age of 2000 ms: here 1500 bytes over the 2 seconds since the first. One
  // millisecond later the first is gone, and 4000 bits over 1501 ms give 2665.
  EXPECT_EQ(window.BitRate(2500), 6000U);
  EXPECT_EQ(window.BitRate(2501), 2665U);
  EXPECT_EQ(window.BitRate(3001), 0U);
}

TEST(BoundingSet, KeepsTheTuplesThatBind) {
  // A tuple is a bitrate in kbit/s and an overhead in bytes per packet. Of 100/0, 150/40 and
  // 160/200, the outer two meet at 37.5 packets a second; there the middle one allows 138 kbit/s
  // against their 100, so it does not bind. At equal bitrates the larger overhead binds, a bitrate
  // of 0 is dropped, and of two equal tuples the first stays.
  const std::pair<TMMBRTupleSet, TMMBRTupleSet> cases[] = {
      {{{0, 40}}, {}},
      {{{300, 40}, {200, 40}, {500, 60}}, {{200, 40}}},
      {{{120, 80}, {100, 20}}, {{100, 20}, {120, 80}}},
      {{{100, 20}, {100, 40}, {150, 10}}, {{100, 40}}},
      {{{100, 0}, {150, 40}, {160, 200}}, {{100, 0}, {160, 200}}},
      {{{100, 40, 1}, {100, 40, 2}}, {{100, 40, 1}}},
  };
  for (const auto& [candidates, expected] : cases) {
    TMMBRSetKeeper keeper(false);
    keeper.Candidates() = candidates;
    EXPECT_EQ(keeper.ComputeBoundingSet(), expected);
  }
}

TEST(BoundingSet, AllowsAtEveryPacketRateWhatAllCandidatesAllow) {
  // The yardstick: the lowest limit in the set at one packet rate, but not below 0. An empty set
  // allows an infinite rate.
  const auto allowedBps = [](const TMMBRTupleSet& set, double packetRate) {
    double lowest = INFINITY;
    for (const TMMBRTuple& tuple : set) {
      lowest = std::min(lowest, tuple.bitrateKbit * 1000.0 - tuple.overhead * 8 * packetRate);
    }
    return std::max(lowest, 0.0);
  };
  Random random(1);
  for (int round = 0; round < 300; ++round) {
    TMMBRSetKeeper keeper(false);
    for (int i = 0; i < 12; ++i) {
      keeper.Candidates().push_back({static_cast<uint32_t>(random.Between(100, 400)),
                                     static_cast<uint32_t>(random.Between(0, 200))});
    }
    const TMMBRTupleSet bounding = keeper.ComputeBoundingSet();
    for (int rate = 0; rate < 1000; rate += 7) {
      // The candidates are read after the bounding set was computed, so the comparison relies on
      // ComputeBoundingSet leaving them as they were.
      ASSERT_NEAR(allowedBps(bounding, rate), allowedBps(keeper.Candidates(), rate), 1);
    }
  }
}

TEST(BoundingSet, LeavesMediaTheBitrateLessOverhead) {
  const auto bounds = [](bool audio, const TMMBRTupleSet& candidates) {
    TMMBRSetKeeper keeper(audio);
    keeper.Candidates() = candidates;
    keeper.ComputeBoundingSet();
    // At 50 packets a second, 40 bytes of overhead take 40 * 8 * 50 = 16 kbit/s, which leaves 84
    // of 100. Lower results are raised to a floor, 6 for audio and 30 for video.
    return keeper.BitrateBounds(50);
  };
  EXPECT_EQ(bounds(true, {{40, 0}, {100, 0}}), 40U);
  EXPECT_EQ(bounds(true, {{100, 40}}), 84U);
  EXPECT_EQ(bounds(true, {{5, 0}}), 6U);
  EXPECT_EQ(bounds(false, {{5, 100}}), 30U);
  EXPECT_EQ(bounds(false, {}), std::nullopt);
}

TEST(SendRateManager, ShapesTheRateByLoss) {
  // Loss is in 256ths. At 5 the rate grows by 5% plus 1000, from 6 to 26 it holds, and above that
  // it falls by half the loss: 100000 * (512 - 64) / 512 = 87500. A higher TCP estimate softens
  // the fall but does not lift the rate past its start. At 900000000 the product no longer fits in
  // 32 bits.
  const struct {
    uint32_t start;
    uint8_t loss;
    uint16_t roundTripMs;
    uint32_t expected;
  } cases[] = {
      {100000, 5, 0, 106000},        {100000, 6, 0, 100000},
      {100000, 26, 0, 100000},       {100000, 64, 0, 87500},
      {100000, 64, 500, 87500},      {100000, 27, 100, 100000},  // TCP would get 131 kbit/s
      {900000000, 64, 0, 787500000}, {4000000000, 0, 0, 1000000000},
      {20000, 255, 0, 15000},  // the configured minimum
  };
  for (const auto& test : cases) {
    SendRateManager manager;
    // Before a start bitrate is set there is nothing to adjust, so no result comes back.
    EXPECT_FALSE(manager.ApplyLossReport(1, false, 0, 0));
    manager.SetSendBitrate(test.start, 15, 0);
    EXPECT_EQ(manager.ApplyLossReport(1, false, test.loss, test.roundTripMs)->bitrateBps,
              test.expected);
  }
}

TEST(SendRateManager, PoolsSmallReportsAndObeysTmmbr) {
  SendRateManager manager;
  manager.SetSendBitrate(100000, 0, 0);
  const auto report = [&](uint32_t highest, uint8_t loss) {
    return manager.ApplyLossReport(highest, false, loss, 0)->bitrateBps;
  };
  // The highest sequence number tells how many packets a report covers, and small counts are
  // pooled. At 112 the pool holds 12 packets with a mean loss of 4 * 192 / 12 = 64, which cuts the
  // rate to 87500.
  EXPECT_EQ(report(100, 10), 100000U);
  EXPECT_EQ(report(104, 192), 100000U);
  EXPECT_EQ(report(108, 0), 100000U);
  EXPECT_EQ(report(112, 0), 87500U);
  EXPECT_EQ(report(0xF0000000, 128), 65625U) << "the sums hold any number of packets";

  // The rate of 65625 is already below 68 kbit/s, so nothing changes yet. At the next report,
  // growth to about 69906 stops at 68000. A bound below the current rate acts at once.
  EXPECT_FALSE(manager.ApplyTmmbrBounds(68, 68));
  EXPECT_EQ(report(0xF0000100, 0), 68000U);
  EXPECT_EQ(manager.ApplyTmmbrBounds(50, 50)->bitrateBps, 50000U);
}

// Frames of 30 a second whose delay grows by a set amount with each.
class Arrivals {
 public:
  // Continues the same stream from call to call, so a run starts from the state the last one left.
  // A frame is 3000 ticks of a 90 kHz clock.
  LinkUsage Run(int frames, double growthMs) {
    for (int i = 0; i < frames; ++i) {
      _timestamp += 3000;
      _nowMs += 100.0 / 3 + growthMs;
      const int64_t arrivalMs = std::llround(_nowMs) + _random.Between(0, 2);
      detector.OnPacket(_timestamp, _random.Between(1000, 1200), arrivalMs);
      // A large, late packet of the frame before must be ignored; if it were measured, it would
      // look like a sudden queue.
      EXPECT_FALSE(detector.OnPacket(_timestamp - 3000, 50000, arrivalMs + 500));
      overUses += detector.Usage() == LinkUsage::kOverUsing;
    }
    return detector.Usage();
  }

  CongestionDetector detector;
  int overUses = 0;

 private:
  Random _random{1};
  // Starts 200 frames before the 32-bit timestamp wraps, so the wrap falls inside a first run of
  // 1500 frames.
  uint32_t _timestamp = 0U - 200 * 3000;
  double _nowMs = 1000;
};

TEST(CongestionDetector, TellsGrowingQueuesFromNoiseAndTimestampWrap) {
  Arrivals arrivals;
  EXPECT_EQ(arrivals.Run(1500, 0), LinkUsage::kNormal);
  EXPECT_EQ(arrivals.overUses, 0);
  EXPECT_LT(arrivals.detector.NoiseVariance(), 10);
  // Three frames add 15 ms of delay and the ten after them 50 more; the twenty at -5 then take 100
  // ms away.
  EXPECT_EQ(arrivals.Run(3, 5), LinkUsage::kNormal) << "over-use takes more than 100 ms";
  EXPECT_EQ(arrivals.Run(10, 5), LinkUsage::kOverUsing);
  EXPECT_EQ(arrivals.Run(20, -5), LinkUsage::kUnderUsing);
  EXPECT_EQ(arrivals.Run(100, 0), LinkUsage::kNormal);
}

TEST(CongestionDetector, IsKeenerNearAKnownLimit) {
  for (const auto region : {RateControlRegion::kMaxUnknown, RateControlRegion::kNearMax}) {
    Arrivals arrivals;
    arrivals.Run(1500, 0);
    arrivals.detector.SetRegion(region);
    // This adds 84 ms over about ten seconds. Both passes use the same seed, so the region alone
    // makes the difference.
    arrivals.Run(300, 0.28);
    EXPECT_EQ(arrivals.overUses > 0, region == RateControlRegion::kNearMax);
  }
}

class ReceiveRateControllerTest : public testing::Test {
 protected:
  // One cycle: advance the clock, feed the measurement, then ask for the estimate with a round
  // trip of 100 ms.
  uint32_t Step(LinkUsage usage, uint32_t incoming, int64_t afterMs = 1000) {
    nowMs += afterMs;
    region = controller.Feed({usage, incoming, 10}, firstOverUse, nowMs);
    return controller.NextEstimate(100, nowMs);
  }

  ReceiveRateController controller;
  RateControlRegion region{};
  bool firstOverUse = false;
  int64_t nowMs = 0;
};

TEST_F(ReceiveRateControllerTest, FallsHoldsAndRecovers) {
  EXPECT_EQ(controller.NextEstimate(100, 0), 30000000U);
  Step(LinkUsage::kUnderUsing, 500000);
  EXPECT_EQ(Step(LinkUsage::kUnderUsing, 500000, 1001), 500000U) << "it starts from what arrives";

  // No estimate is asked for here, so the over-use is still pending when the next step reports a
  // normal link. That step falls to 90% of 400000. Later, 90% of 500000 would be 450000, above the
  // current rate, and is not taken.
  controller.Feed({LinkUsage::kOverUsing, 1, 10}, firstOverUse, nowMs);
  EXPECT_TRUE(firstOverUse);
  EXPECT_EQ(Step(LinkUsage::kNormal, 400000), 360000U) << "an over-use waits to be acted on";
  EXPECT_EQ(Step(LinkUsage::kOverUsing, 500000), 360000U) << "a decrease never raises the rate";
  EXPECT_FALSE(firstOverUse);
  EXPECT_EQ(region, RateControlRegion::kNearMax);
  // Under-use holds the rate, but the 600000 that arrived is remembered: the next step goes to 95%
  // of it, 570000.
  EXPECT_EQ(Step(LinkUsage::kUnderUsing, 600000), 360000U);
  EXPECT_NEAR(Step(LinkUsage::kNormal, 360000), 570000, 1) << "just below the draining rate";
  EXPECT_EQ(Step(LinkUsage::kNormal, 360000), 570000U) << "not far beyond what arrives";
  // 90% of 1000 lies below the floor of 30000.
  EXPECT_EQ(Step(LinkUsage::kOverUsing, 1000), 30000U);
}

TEST_F(ReceiveRateControllerTest, GrowsByTheFactorForItsReactionTime) {
  controller.Feed({LinkUsage::kNormal, 1000000, 10}, firstOverUse, -2000);
  EXPECT_EQ(Step(LinkUsage::kNormal, 1000000), 1001000U);
  const double reactionMs = 910 + 100 + 300;
  // With a reaction time of 1310 ms, alpha comes to about 1.01245, and the second estimate to
  // about 1039396.
  const double alpha = 1.001 + 0.0407 / (1 + std::exp(0.0025 * (0.85 * reactionMs - 800 + 61.524)));
  const uint32_t grown = Step(LinkUsage::kNormal, 1000000);
  EXPECT_NEAR(grown, 1001000 * (1 + 3 * (alpha - 1)) + 1000, 2);
  EXPECT_EQ(Step(LinkUsage::kNormal, 1000000, 1'000'000'000), grown) << "no wrap to a small rate";
}

}  // namespace
}  // namespace kavrel::test
