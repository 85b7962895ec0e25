// Rate control, and two adaptive codecs steering each other over simulated links.
#include <gtest/gtest.h>

#include <deque>

#include "codecs/xuno/bandwidth_estimator.h"
#include "codecs/xuno/rate_control.h"
#include "codecs/xuno/rig.h"
#include "support/speech.h"

namespace kavrel::xuno {
namespace {

using test::Bytes;
using test::Samples;
using test::XunoRig;

/// A queue in front of a line that carries `rateBps` of payload besides the 35-byte headers.
class Link {
 public:
  // Keeps references to both rigs, so they must outlive the link.
  Link(XunoRig& from, XunoRig& to, double rate) : rateBps(rate), _from(from), _to(to) {}

  // Advances 10 ms. The encoder returns an empty packet until it has gathered a whole one, while
  // packets already on the way are delivered on each step once their time has come.
  void Step(const int16_t* block) {
    _nowMs += 10;
    if (Bytes packet = _from.EncodeBlock(block); !packet.empty()) {
      packetMs = _nowMs - _sentMs;
      // Headers are carried on top of the payload rate, and their share depends on the packet
      // length. At 30 ms they add 9333 bps, so a payload rate of 20000 needs a line of 29333.
      const double grossBps = rateBps + 35 * 8000.0 / packetMs;
      // Sending starts now or when the line falls free, whichever is later, which is how a queue
      // builds up. A packet of 100 bytes takes 135 * 8000 / 29333, about 37 ms.
      _freeMs = std::max<double>(_freeMs, _nowMs) + (packet.size() + 35) * 8000 / grossBps;
      // The start time stored is that of the previous packet's completion, when this packet's
      // first sample was taken. packetMs has to be computed before the exchange overwrites it.
      _queue.push_back({std::move(packet), std::exchange(_sentMs, _nowMs), _freeMs});
    }
    for (; !_queue.empty() && _queue.front().arrivalMs <= _nowMs; _queue.pop_front()) {
      Deliver(_queue.front());
    }
  }

  double rateBps;
  int packetMs = 0;

 private:
  struct InFlight {
    Bytes packet;
    int startMs;
    double arrivalMs;
  };

  void Deliver(const InFlight& item) {
    // Both clocks and the sequence number wrap during the call.
    const int kHz = KavrelXuno_DecSampRate(_to.inst);
    // Subtracting 100000 from an unsigned count starts the clock just below its top. At 16 kHz it
    // wraps after 6.25 s.
    const auto ticks = [kHz](double ms) { return static_cast<uint32_t>(ms * kHz) - 100000; };
    ASSERT_EQ(
        KavrelXuno_UpdateBwEstimate(_to.inst, item.packet.data(), item.packet.size(),
                                    _sequenceNumber++, ticks(item.startMs), ticks(item.arrivalMs)),
        0);
    ASSERT_FALSE(_to.Decode(item.packet).empty());
  }

  XunoRig& _from;
  XunoRig& _to;
  std::deque<InFlight> _queue;
  int _nowMs = 0;
  int _sentMs = 0;
  double _freeMs = 0;
  // Starts 36 packets before the wrap to 0.
  uint16_t _sequenceNumber = 65500;
};

struct Call {
  Call(int kHz, double rateBps)
      : caller(kHz, XunoRig::kAdaptive),
        callee(kHz, XunoRig::kAdaptive),
        out(caller, callee, rateBps) {}

  // Both sides speak the same samples, one block at a time. The length must be a whole number of
  // blocks, since Step reads a full block from the pointer.
  void Run(const Samples& speech) {
    for (size_t at = 0; at < speech.size(); at += caller.BlockSamples()) {
      out.Step(&speech[at]);
      back.Step(&speech[at]);
    }
  }

  // The rigs come before the links because members are built in this order and the links refer to
  // them.
  XunoRig caller;
  XunoRig callee;
  Link out;
  // The way back is wide enough not to be a bottleneck, so reports from the callee are not held
  // up.
  Link back{callee, caller, 200000};
};

TEST(XunoAdaptation, TheSenderFindsTheRateOfItsLinkWithin20Seconds) {
  const Samples speech = test::Speech(16000, 20);
  for (const int linkBps : {12000, 16000, 20000, 24000, 28000}) {
    Call call(16, linkBps);
    call.Run(speech);
    EXPECT_NEAR(call.caller.UplinkBps(), linkBps, 0.1 * linkBps);
    EXPECT_GT(call.callee.UplinkBps(), 30000);
    EXPECT_EQ(call.back.packetMs, 30);
    // At 28000 bps the packet length is left open, because the estimate may fall on either side of
    // a switch.
    if (linkBps < 27000) {
      EXPECT_EQ(call.out.packetMs, 60);
    }
  }
}

TEST(XunoAdaptation, At32kHzItFollowsALinkDownToLongPackets) {
  const Samples speech = test::Speech(32000, 20);
  Call call(32, 100000);
  call.Run(speech);
  EXPECT_GT(call.caller.UplinkBps(), 50000);
  // The rate changes in mid-call while the queue, the clocks and the estimates carry on.
  call.out.rateBps = 15000;
  call.Run(speech);
  EXPECT_LT(call.caller.UplinkBps(), 17000);
  // 1920 samples at 32 kHz are 60 ms.
  EXPECT_EQ(KavrelXuno_GetNewFrameLength(call.caller.inst), 1920);
}

TEST(XunoAdaptation, StartsWhereItIsToldAndKeepsAnEnforcedFrameSize) {
  const Samples speech = test::Speech(16000, 0.9);
  for (const int16_t enforce : {0, 1}) {
    XunoRig rig(16, XunoRig::kAdaptive);
    ASSERT_EQ(KavrelXuno_ControlBwe(rig.inst, 12000, 30, enforce), 0);
    EXPECT_EQ(rig.UplinkBps(), 12000);
    // The 0.9 s of speech make 30 packets of 30 ms if the size is enforced. Otherwise the codec
    // goes over to 60 ms at this low rate and makes 15.
    EXPECT_EQ(rig.Encode(speech).size(), enforce ? 30u : 15u);
  }

  // The widest band has to be asked for.
  const Samples tone = test::Tone(14000, 32000, 9600, 1000);
  for (const int startBps : {0, 56000}) {
    XunoRig rig(32, XunoRig::kAdaptive);
    ASSERT_EQ(KavrelXuno_ControlBwe(rig.inst, startBps, 30, 1), 0);
    const Samples decoded = rig.DecodeAll(rig.Encode(tone));
    // The 14 kHz tone survives just when a start rate of 56000 was given. The last 30 ms are
    // checked, after the start has settled.
    EXPECT_EQ(std::ranges::max(std::span(decoded).last(960)) > 500, startBps > 0);
  }
}

/// Feeds packets of 60 ms, each `spacingMs` after the last.
struct Receiver {
  // Times are in ticks of 16 per ms. Each packet arrives later, relative to its sending, by
  // spacingMs - sendSpacingMs, and this adds up: 51 packets at 80 against 60 ms end 1020 ms late.
  void Feed(int packets, int spacingMs, int bytes = 100, int sendSpacingMs = 60) {
    for (int i = 0; i < packets; ++i) {
      const auto& last = tracker.Previous();
      tracker.Update({(last.sequenceNumber + 1) % 65536, 60, last.sendTime + 16 * sendSpacingMs,
                      last.arrivalTime + 16 * spacingMs, bytes});
    }
  }
  int Bps() const { return tracker.CautiousRateBps(); }

  BottleneckTracker tracker{20000, 60};
};

TEST(XunoEstimator, CutsOnStallsAndSteadyLatenessAndDecaysWithoutMeasurements) {
  struct Case {
    const char* name;
    int packets, spacingMs, sendSpacingMs, expectedBps;
  };
  // The cases mark the edges of the rules. A gap of 380 ms is tolerated while 400 ms cuts the rate
  // by a fifth, and a gap of 5 s does not matter if the sender paused as long.
  for (const Case& c : {Case{"steady", 45, 60, 60, 20000},
                        {"short stall", 1, 380, 60, 20000},
                        {"stall", 1, 400, 60, 16000},
                        {"long stalls", 3, 600, 60, 14000},
                        {"a pause in sending", 3, 5000, 5000, 20000},
                        {"late, and lost as it seems", 51, 80, 60, 15000},
                        {"unmeasured for 3 + 3 s", 100, 60, 60, 16564}}) {
    Receiver receiver;
    // Gets past the first ten packets, from which nothing is measured.
    receiver.Feed(10, 60);
    receiver.Feed(c.packets, c.spacingMs, 100, c.sendSpacingMs);
    EXPECT_NEAR(receiver.Bps(), c.expectedBps, 5) << c.name;
  }
}

TEST(XunoEstimator, MeasuresOnlyAfterTenPacketsAndFromConsecutiveOnes) {
  Receiver receiver;
  // 250 bytes in 60 ms are 33333 bps, well above the start rate, yet the estimate must not move so
  // early.
  receiver.Feed(10, 60, 250);
  EXPECT_NEAR(receiver.Bps(), 20000, 2);
  // The jump to 65535 is a gap, and the wrap to 0 is not taken as consecutive either. The packet
  // fed afterwards has number 1 and is the first to be measured.
  for (const int sequenceNumber : {65535, 0}) {
    const auto last = receiver.tracker.Previous();
    receiver.tracker.Update({sequenceNumber, 60, last.sendTime + 960, last.arrivalTime + 960, 250});
  }
  EXPECT_NEAR(receiver.Bps(), 20000, 2);
  receiver.Feed(1, 60, 250);
  EXPECT_GT(receiver.Bps(), 25000);
}

TEST(XunoEstimator, CoarseReportsAverageToTheEstimateAtTheFarEnd) {
  XunoBandwidthEstimator receiver;
  XunoBandwidthEstimator sender;
  EXPECT_EQ(sender.OnBandwidthIndex(23, SampleRate::k16kHz), kXunoOk);
  EXPECT_NEAR(sender.SendRateBps(), 21200, 1);
  EXPECT_EQ(sender.SendMaxDelayMs(), 11);
  // The receiver gets no packets here, so its estimate stands still. An index is too coarse to
  // express it, and successive reports must balance out to within 120 bps of it.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(sender.OnBandwidthIndex(receiver.NextReport(SampleRate::k16kHz).bandwidthIndex,
                                      SampleRate::k16kHz),
              kXunoOk);
  }
  EXPECT_NEAR(sender.SendRateBps(), 20000, 120);
  EXPECT_NEAR(sender.SendMaxDelayMs(), 10, 1);
}

TEST(XunoRateControl, SplitsABottleneckBetweenTheBands) {
  struct Case {
    int bottleneck, lower, upper, usable;
    Bandwidth bandwidth;
  };
  // The band rates are not shares that add up to the bottleneck: 38000 gives 29000 and 25000. Just
  // below it the lower band stands alone at its top of 32000. At 47000 both bands are at their
  // top, so 2000 go unused until the wider band begins.
  for (const Case& c : {Case{20000, 20000, 0, 20000, Bandwidth::k8kHz},
                        {37999, 32000, 0, 32000, Bandwidth::k8kHz},
                        {38000, 29000, 25000, 38000, Bandwidth::k12kHz},
                        {44000, 32000, 29428, 44000, Bandwidth::k12kHz},
                        {47000, 32000, 32000, 45000, Bandwidth::k12kHz},
                        {53000, 32000, 29500, 53000, Bandwidth::k16kHz},
                        {56000, 32000, 32000, 56000, Bandwidth::k16kHz}}) {
    const RateSplit split = AllocateRate(c.bottleneck).value();
    EXPECT_EQ(
        std::tuple(split.lowerBps, split.upperBps, split.bandwidth, UsableRateBps(c.bottleneck)),
        std::tuple(c.lower, c.upper, c.bandwidth, c.usable));
  }
  // 56000 is the highest bottleneck accepted; one more gives no split.
  EXPECT_FALSE(AllocateRate(56001));
}

TEST(XunoRateControl, PadsFivePacketsAtTheStartAndThenShortBursts) {
  XunoRateModel model;
  std::vector<int> minima;
  for (int i = 0; i < 22; ++i)
    minima.push_back(model.MinBytes(30, 480, 20000, 15, Bandwidth::k8kHz));
  // 75 bytes are 30 ms at 20000 bps. The model counts its calls: ten without padding, five with
  // it, and later a burst of three larger minima.
  EXPECT_EQ(minima, (std::vector{0,  0,  0,  0,  0, 0, 0,  0,  0,  0, 75,
                                 75, 75, 75, 75, 0, 0, 87, 87, 87, 0, 0}));
}

}  // namespace
}  // namespace kavrel::xuno
