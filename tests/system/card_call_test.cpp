// A call over real UDP, with the simulated sound card at one end.
#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "support/measures.h"
#include "support/ports.h"
#include "support/speech.h"
#include "system/listening.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;

constexpr int kRateHz = 16000;
constexpr int kCardHz = 48000;
// The first channel of a new engine. OpenChannel relies on this and does not look at the number
// that CreateChannel returns.
constexpr int kChannel = 0;

// Errors may be reported on an engine's thread while the test reads, so both sides lock and Events
// returns a copy.
class EventLog : public OrvaneObserver {
 public:
  using Event = std::pair<int, int>;

  void CallbackOnError(int channel, int errorCode) override {
    const std::lock_guard lock(_mutex);
    _events.emplace_back(channel, errorCode);
  }

  std::vector<Event> Events() const {
    const std::lock_guard lock(_mutex);
    return _events;
  }

 private:
  mutable std::mutex _mutex;
  std::vector<Event> _events;
};

/// A headset beside the usual speaker and microphone.
win32::SoundCardSetup TwoOfEach() {
  // The headset is added behind the usual devices, which makes it device 1 where the tests choose
  // by index.
  win32::SoundCardSetup setup;
  setup.speakers.push_back({.name = L"Headset", .id = L"{headset}"});
  setup.microphones.push_back({.name = L"Headset microphone", .id = L"{boom}"});
  return setup;
}

/// Alice has the card and Bob's audio is the test's. A stream that stands still for half a second
/// of real time counts as broken, so signals are made before Dial and judged after HangUp.
class CardCall : public testing::TestWithParam<DeviceLayer> {
 protected:
  CardCall() {
    card.FeedMicrophone(Samples());
    card.ListenAtSpeaker([this](SampleView samples, win32::SoundFormat format) {
      // Keeps the first channel of each frame: samples 0, 2, 4 and so on for stereo.
      for (size_t i = 0; i < samples.size(); i += format.channels) _speaker.push_back(samples[i]);
    });
    alice.Must(alice.hardware.SetAudioDeviceLayer(GetParam()));
    alice.Must(alice.base.RegisterOrvaneObserver(log));
    alice.Must(alice.base.Init());
    alice.Must(alice.processing.SetAgcStatus(false));
  }

  void Dial() {
    const int alicePort = FreePortPair();
    const int bobPort = FreePortPair();
    OpenChannel(alice, "alice@example.org", alicePort, bobPort);
    // Bob is a Party but gets his channel here and not from AddChannel, which would send his
    // packets to the queue instead of a socket.
    OpenChannel(bob, "bob@example.org", bobPort, alicePort);
    bob.Start(kChannel);
    alice.Start(kChannel);
  }

  void HangUp() {
    alice.Must(alice.base.DeleteChannel(kChannel));
    bob.Must(bob.base.DeleteChannel(kChannel));
  }

  /// Runs for as long as Bob speaks, and returns what he hears.
  Samples Run(SampleView bobSays) {
    Samples heard;
    // Needs whole blocks of 160 samples, or the last subspan would reach past the end.
    for (size_t at = 0; at < bobSays.size(); at += bob.blockSize) {
      bob.Record(bobSays.subspan(at, bob.blockSize));
      // Advancing the clock runs Alice's card for the same 10 ms that Bob has just recorded. Bob
      // plays only after the packets have arrived, so his sound does not depend on the machine's
      // speed.
      clock.Advance(10, win32::kAudioThreads);
      AwaitDelivery();
      Append(heard, bob.Play());
    }
    return heard;
  }
  Samples Run(int ms) { return Run(Samples(ms * kRateHz / 1000)); }

  /// For what the timer thread does, which waits in real time.
  [[nodiscard]] bool RunUntil(const std::function<bool()>& condition) {
    // The limit is ten minutes of the stepped clock, not of real time. The condition is asked
    // again at the end because the loop may have stopped at the limit.
    for (int ms = 0; ms < 600'000 && !condition(); ms += 100) Run(100);
    return condition();
  }

  /// What Alice's speaker has played since the last call, at the card's rate.
  Samples TakeSpeaker() {
    Samples played;
    // Change is used for its lock alone: the card's callback appends to _speaker under the same
    // one.
    card.Change([&](win32::SoundCardSetup&) { played.swap(_speaker); });
    return played;
  }

  static RTCPStatistics StatisticsOf(const TestEngine& engine) {
    RTCPStatistics stats;
    engine.Must(engine.rtp.GetRTCPStatistics(kChannel, stats));
    return stats;
  }

 private:
  static void OpenChannel(const TestEngine& engine, const char* name, int port, int peerPort) {
    engine.Must(engine.base.CreateChannel());
    engine.Must(engine.codec.SetSendCodec(kChannel, engine.Codec("G722", kRateHz)));
    engine.Must(engine.rtp.SetRTCP_CNAME(kChannel, name));
    engine.Must(engine.base.SetLocalReceiver(kChannel, port, kDefaultPort, kLoopback));
    engine.Must(engine.base.SetSendDestination(kChannel, peerPort, kLoopback));
  }

  /// Time stands still until the sockets have caught up, so a busy machine adds no jitter.
  void AwaitDelivery() const {
    const auto hasArrived = [](const TestEngine& from, const TestEngine& to, int forgotten) {
      const int missing = StatisticsOf(from).packetsSent - StatisticsOf(to).packetsReceived;
      // Once Alice has forgotten packets, the difference never returns to 0. If Bob had sent 150
      // before and 10 since, she counts 10 of 160, and 150 missing means that all have arrived.
      return missing == 0 || missing == forgotten;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hasArrived(alice, bob, 0) || !hasArrived(bob, alice, uncounted)) {
      if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error("packets were lost");
      std::this_thread::yield();
    }
  }

  Samples _speaker;  ///< Under the card's lock.

 protected:
  // Members are destroyed in reverse order, so the engines go while the log, the card and the
  // clock still exist.
  win32::SteppedClock clock;
  win32::SoundCard card{TwoOfEach()};
  EventLog log;
  TestEngine alice;
  Party bob;
  int uncounted = 0;  ///< Bob's packets that Alice forgets when he resumes after a time-out.
};

TEST_P(CardCall, TheCancellerRemovesTheEchoAndKeepsTheTalker) {
  const Samples bobSays = Speech(kRateHz, 8, Talker::kReader);
  const Samples aliceSays = Speech(kRateHz, 4);
  Samples aliceAtCard = Speech(kCardHz, 4);
  // Two reflections of 0.4 and -0.15 have a joint gain of about the root of 0.16 + 0.0225, or
  // 0.43. That is some 7.4 dB down, hence the 7.5 expected of the echo below.
  card.SetEchoPath({{.delayMs = 4, .gain = 0.4}, {.delayMs = 11, .gain = -0.15}});

  Dial();
  const Samples echo = Run(bobSays);
  const Samples played = TakeSpeaker();
  // Switched on only now, so that the first run measures the plain echo.
  ASSERT_EQ(alice.processing.SetEcStatus(true, kEchoFullCanceller), 0);
  // Gives the canceller time to adapt; what is left of the echo is measured in the next run.
  Run(bobSays);
  const Samples residue = Run(bobSays);
  // Lets the last of Bob's echo pass before Alice speaks.
  Run(300);
  card.FeedMicrophone(std::move(aliceAtCard));
  // 4 s of speech, and 300 ms for its end to arrive.
  const Samples talker = Run(4300);
  HangUp();

  EXPECT_GT(Likeness(bobSays, Resampled(played, kCardHz, kRateHz), kRateHz), kSameSpeech);
  EXPECT_NEAR(LevelDb(echo), LevelDb(bobSays) - 7.5, 3);
  // 20 dB is a tenth of the amplitude.
  EXPECT_LT(LevelDb(residue), LevelDb(echo) - 20);
  EXPECT_GT(Likeness(aliceSays, talker, kRateHz), kSameSpeech);
  EXPECT_NEAR(LevelDb(talker), LevelDb(aliceSays), 2);
  EXPECT_THAT(log.Events(), ElementsAre());
}

TEST_P(CardCall, RtcpGivesTheNameAndTheRoundTrip) {
  Dial();
  // The round trip is worked out from reports, so it takes some at both ends before the values
  // leave 0.
  ASSERT_TRUE(
      RunUntil([&] { return StatisticsOf(alice).rttMs > 0 && StatisticsOf(bob).rttMs > 0; }));
  EXPECT_LT(StatisticsOf(alice).rttMs, 100);

  char text[kCnameTextSize];
  ASSERT_EQ(alice.rtp.GetRemoteRTCP_CNAME(kChannel, text), 0);
  EXPECT_STREQ(text, "bob@example.org");
  ASSERT_EQ(bob.rtp.GetRemoteRTCP_CNAME(kChannel, text), 0);
  EXPECT_STREQ(text, "alice@example.org");
}

TEST_P(CardCall, ATimeOutAndTheRestartReachTheObserverOnce) {
  const EventLog::Event timeOut = {kChannel, ORV_RECEIVE_PACKET_TIMEOUT};
  const EventLog::Event restart = {kChannel, ORV_PACKET_RECEIPT_RESTARTED};
  Dial();
  ASSERT_EQ(alice.network.SetPacketTimeoutNotification(kChannel, true, 1), 0);
  // Longer than the limit of one second, but packets keep coming, so no event may follow.
  Run(1500);
  ASSERT_EQ(bob.base.SetOnHoldStatus(kChannel, true, kHoldSending), 0);
  // Bob is silent now, yet for less than the limit.
  Run(900);
  EXPECT_THAT(log.Events(), ElementsAre());

  ASSERT_TRUE(RunUntil([&] { return !log.Events().empty(); }));
  // Twice the limit again: a time-out that repeated itself would show up as a second event.
  Run(2000);
  EXPECT_THAT(log.Events(), ElementsAre(timeOut));

  // Read while Bob is on hold, so it covers all he sent before the restart. It must be set before
  // he resumes, or AwaitDelivery would wait for packets that Alice no longer counts, and throw.
  uncounted = StatisticsOf(bob).packetsSent;
  ASSERT_EQ(bob.base.SetOnHoldStatus(kChannel, false, kHoldSending), 0);
  Run(1500);
  EXPECT_THAT(log.Events(), ElementsAre(timeOut, restart));
}

TEST_P(CardCall, ChangingBothDevicesKeepsTheCall) {
  const Samples bobSays = Speech(kRateHz, 3, Talker::kReader);
  const Samples aliceSays = Speech(kRateHz, 3);
  Samples aliceAtCard = Speech(kCardHz, 3);
  Dial();
  Run(1000);
  unsigned ssrcBefore = 0;
  ASSERT_EQ(bob.rtp.GetRemoteSSRC(kChannel, ssrcBefore), 0);

  ASSERT_EQ(alice.hardware.SetPlayoutDevice(1), 0);
  ASSERT_EQ(alice.hardware.SetRecordingDevice(1), 0);
  // Whatever is heard from here on has passed through the headset.
  card.Change([](win32::SoundCardSetup& setup) {
    // With the old devices unplugged, a stream that had stayed on one of them could not pass for a
    // successful change.
    setup.speakers[0].unplugged = true;
    setup.microphones[0].unplugged = true;
  });
  card.FeedMicrophone(std::move(aliceAtCard));
  // Discards what was played before the change, so that the last check hears only the headset.
  TakeSpeaker();
  Samples heard = Run(bobSays);
  Append(heard, Run(300));
  unsigned ssrcAfter = 0;
  ASSERT_EQ(bob.rtp.GetRemoteSSRC(kChannel, ssrcAfter), 0);
  HangUp();

  // The same SSRC means that Bob still receives the same stream and not a new one.
  EXPECT_EQ(ssrcAfter, ssrcBefore);
  EXPECT_GT(Likeness(aliceSays, heard, kRateHz), kSameSpeech);
  EXPECT_GT(Likeness(bobSays, Resampled(TakeSpeaker(), kCardHz, kRateHz), kRateHz), kSameSpeech);
  EXPECT_THAT(log.Events(), ElementsAre());
}

// Runs the whole suite on both Windows audio layers; the lambda's text ends the test's name, as in
// "/Wave".
INSTANTIATE_TEST_SUITE_P(, CardCall, testing::Values(kLayerWindowsCore, kLayerWindowsWave),
                         [](const auto& test) {
                           return test.param == kLayerWindowsCore ? "CoreAudio" : "Wave";
                         });

}  // namespace
}  // namespace kavrel::test
