// Thirty-two two-way calls under loss, jitter, drift and codec changes, across the wraps of the
// tick, the sequence numbers and the timestamps. It simulates 40 seconds, or ORVANE_SOAK_MINUTES.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "support/allocation_counter.h"
#include "support/measures.h"
#include "support/speech.h"
#include "system/listening.h"
#include "win32_control/kernel.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
#ifdef __SANITIZE_ADDRESS__
constexpr int kChannels = 8;  // Still every codec and every wrap, in a bearable time.
#else
constexpr int kChannels = 32;
#endif
constexpr NetworkConditions kNetwork = {.loss = 0.03, .delayMs = 40, .jitterMs = 40};
constexpr int kStepsPerExtraBlock = 500;  // Alice's audio clock is 0.2% fast.
constexpr int kStepsPerTurn = 200;        // Half of the channels then move on to the next codec.
constexpr int kTurnsPerLap = 10;          // Enough for all codecs. The figures are read each lap.
constexpr int kLapSeconds = kTurnsPerLap * kStepsPerTurn / 100;

/// The others keep theirs, so that drift has the whole run to build up.
bool ChangesCodec(int channel) { return channel % 2 == 1; }

int LapsToRun() {
  const char* const minutes = std::getenv("ORVANE_SOAK_MINUTES");
  return std::max(minutes ? std::atoi(minutes) * 60 / kLapSeconds : 0, 2);
}

/// One end of all the calls: what it says, and what each of its channels has played.
class Site : private OrvaneObserver {
 public:
  Site(Party& party, Talker talker) : _party(party), _speech(Speech(kRateHz, 10, talker)) {
    party.Must(party.base.RegisterOrvaneObserver(*this));
    for (int channel = 0; channel < kChannels; ++channel) {
      party.AddChannel(_codecs[channel % _codecs.size()]);
      party.Must(party.sync.SetInitSequenceNumber(channel, static_cast<short>(-100 - channel)));
      party.Must(party.sync.SetInitTimestamp(channel, -20'000U * (channel + 1)));
      party.Must(party.codec.SetVADStatus(channel, channel % 4 >= 2));
      party.Must(party.network.SetPacketTimeoutNotification(channel, true, 5));
      party.Must(
          party.media.RegisterExternalMediaProcessing(channel, kProcessChannelPlayout, _ear));
      party.Start(channel);
    }
  }
  ~Site() override { _party.base.Terminate(); }

  SampleView NextBlock() {
    _position = (_position + _party.blockSize) % _speech.size();
    return {&_speech[_position], _party.blockSize};
  }

  void ChangeCodecs(int turn) const {
    for (int channel = 0; channel < kChannels; ++channel) {
      if (!ChangesCodec(channel)) continue;
      const size_t next = (channel + turn % kTurnsPerLap) % _codecs.size();
      _party.Must(_party.codec.SetSendCodec(channel, _codecs[next]));
    }
  }

  void CheckLap(const Site& peer) {
    EXPECT_EQ(_events, 0);
    for (int channel = 0; channel < kChannels; ++channel) {
      SCOPED_TRACE(testing::Message() << "channel " << channel);
      const Heard heard = std::exchange(_heard[channel], {});
      EXPECT_NEAR(10 * std::log10(heard.power / heard.blocks), 20 * std::log10(Rms(peer._speech)),
                  3);

      NetworkStatistics playout;
      _party.Must(_party.jitter.GetNetworkStatistics(channel, playout));
      EXPECT_LT(playout.bufferSizeMs, 250);
      EXPECT_LT(playout.expandRate / 163.84, 15);
      longestBufferMs = std::max<int>(longestBufferMs, playout.bufferSizeMs);

      RTCPStatistics stats;
      _party.Must(_party.rtp.GetRTCPStatistics(channel, stats));
      EXPECT_NEAR(stats.rttMs, 2 * kNetwork.delayMs + 10, 11);
      if (ChangesCodec(channel)) continue;  // Which restarts the receiver's counts.
      EXPECT_GT(stats.extendedMax, std::max(_highest[channel], 0xFFFFU));
      _highest[channel] = stats.extendedMax;
    }
  }

  int longestBufferMs = 0;

 private:
  struct Heard {
    double power = 0;
    int blocks = 0;
  };

  void CallbackOnError(int /*channel*/, int /*errorCode*/) override { ++_events; }

  Party& _party;
  const Samples _speech;
  const std::vector<CodecInst> _codecs = SendCodecs(_party);
  size_t _position = 0;
  std::atomic<int> _events = 0;
  std::array<unsigned, kChannels> _highest = {};
  std::array<Heard, kChannels> _heard;
  Tap _ear{[this](int channel, SampleView samples, bool /*stereo*/) {
    _heard[channel].power += std::pow(Rms(samples), 2);
    ++_heard[channel].blocks;
  }};
};

TEST(Soak, ThirtyTwoChannelsStayAudibleInFlatMemory) {
  win32::SteppedClock clock(-25'000U);
  TwoEngineCall call;
  call.advanceClock = [&](uint32_t ms) { clock.Advance(ms); };
  for (Link* link : {&call.toBob, &call.toAlice}) {
    link->rtp.conditions = kNetwork;
    link->rtcp.conditions.delayMs = kNetwork.delayMs;
  }
  Site alice(call.alice, Talker::kSentences);
  Site bob(call.bob, Talker::kReader);

  const auto runLap = [&] {
    for (int step = 0; step < kTurnsPerLap * kStepsPerTurn; ++step) {
      if (step % kStepsPerTurn == 0) {
        alice.ChangeCodecs(step / kStepsPerTurn);
        bob.ChangeCodecs(step / kStepsPerTurn);
      }
      if (step % kStepsPerExtraBlock == 0) {
        call.alice.Record(alice.NextBlock());
        call.alice.Play();
      }
      call.Step(alice.NextBlock(), bob.NextBlock());
    }
    alice.CheckLap(bob);
    bob.CheckLap(alice);
  };

  // By the end of the first lap every encoder and decoder has been made. What still varies then is
  // the number of packets in the simulated network.
  constexpr int64_t kSlackBytes = 128 * sizeof(WirePacket);
  runLap();
  const int64_t settledBytes = LiveBytes();
  int64_t mostBytes = settledBytes;
  int laps = 1;
  for (; laps < LapsToRun() && !HasFailure(); ++laps) {
    SCOPED_TRACE(testing::Message() << "lap " << laps);
    runLap();
    mostBytes = std::max(mostBytes, LiveBytes());
    EXPECT_LT(mostBytes, settledBytes + kSlackBytes);
  }
  std::cout << laps * kLapSeconds << " s simulated, " << call.toBob.rtp.sent + call.toAlice.rtp.sent
            << " packets; heap " << settledBytes << " bytes after the first lap, at most "
            << mostBytes << ", at the end " << LiveBytes() << "; longest jitter buffer "
            << std::max(alice.longestBufferMs, bob.longestBufferMs) << " ms\n";
}

}  // namespace
}  // namespace kavrel::test
