// A call over loopback UDP, on a stepped clock, whose peer starts sending anew with a new SSRC
// while nobody else sends: what the new SSRC says is heard from its second packet on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/measures.h"
#include "support/speech.h"
#include "system/digit_detector.h"
#include "system/stray_call.h"

namespace kavrel::test {
namespace {

// Alice stops sending, rests, and starts anew with a tone. The new SSRC's first packet only proves
// it, and the first that a new decoder plays is faint: after a short rest as much is heard as after
// a long one.
TEST(NewSsrc, APeerThatRestartsIsHeardFromItsSecondPacket) {
  constexpr int kToneMs = 400;
  Samples said = Tone(kAlicesToneHz, kRateHz, kToneMs * kRateHz / 1000, 8000);
  said.resize(kRateHz);
  for (const int restMs : {0, kStepMs, 1000}) {
    SCOPED_TRACE(restMs);
    StrayCall call;
    call.Talk(Speech(kRateHz, 2), {});
    const uint32_t before = StrayCall::SsrcOf(call.alice, false);
    call.SetAliceSending(false);
    for (int ms = 0; ms < restMs; ms += kStepMs) call.Step({}, {});
    call.SetAliceSending(true);
    const uint32_t after = StrayCall::SsrcOf(call.alice, false);
    const int64_t startMs = call.NowMs();
    const Samples heard = call.Talk(said, {});

    const int gapMs = call.MsBetween(before, after);
    const int64_t firstMs = call.ArrivalsOf(after).front().atMs;
    const int untilMs = MsUntilTone(heard, kAlicesToneHz);
    const int toneMs = ToneMs(heard, kAlicesToneHz);
    std::printf(
        "the new SSRC's first packet %d ms after the old one's last: its tone heard %d ms after "
        "that packet, for %d ms of %d\n",
        gapMs, untilMs < 0 ? -1 : static_cast<int>(startMs + untilMs - firstMs), toneMs, kToneMs);
    EXPECT_GE(toneMs, kToneMs - 2 * kPacketMs) << "more than its first packet was lost";
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), after);
  }
}

// Keys "147" from one SSRC, then "*0#" from a new one that starts 60 ms after the old one's last
// packet. A new SSRC's first event goes out 30 ms after sending starts.
TEST(NewSsrc, TelephoneEventsAcrossANewSsrcAreAllHeard) {
  constexpr int kRestMs = 20;  // After the step of the old SSRC's last packet.
  constexpr int kGapMs = 60;
  const auto press = [](StrayCall& call, std::string_view keys) {
    for (const char key : keys) {
      const int code = key == '*' ? 10 : key == '#' ? 11 : key - '0';
      call.alice.Must(call.alice.dtmf.SendTelephoneEvent(kChannel, code, true, 160, 10));
    }
  };
  const Samples silence(kRateHz * 3 / 2);
  StrayCall call;
  Samples heard = call.Talk(SampleView(silence).first(kRateHz / 2), {});
  press(call, "147");
  Append(heard, call.Talk(silence, {}));
  const uint32_t before = StrayCall::SsrcOf(call.alice, false);
  ASSERT_EQ(call.ArrivalsOf(before).back().atMs, call.NowMs() - kStepMs);
  call.SetAliceSending(false);
  for (int ms = 0; ms < kRestMs; ms += kStepMs) Append(heard, call.Step({}, {}));
  call.SetAliceSending(true);
  press(call, "*0#");
  Append(heard, call.Talk(silence, {}));

  const uint32_t after = StrayCall::SsrcOf(call.alice, false);
  const std::string digits = DetectDigits(heard, kRateHz);
  std::printf("the new SSRC's first packet %d ms after the old one's last; heard \"%s\"\n",
              call.MsBetween(before, after), digits.c_str());
  EXPECT_EQ(call.MsBetween(before, after), kGapMs) << "the scene is not as meant";
  EXPECT_EQ(digits, "147*0#");
}

// Alice stops for good. A new sender, which began after her last packet, sends out of order at
// first and then pauses: the next packet in its sequence takes the call, and it is heard from then.
TEST(NewSsrc, AReorderedOrRepeatedPacketDoesNotRestartProbation) {
  const struct {
    const char* scene;
    std::vector<int> first;  ///< Its first packets, numbered from 0 in the order of sending.
    int next;                ///< The packet after the pause.
  } cases[] = {
      {"10 11 13 12, then 14", {0, 1, 3, 2}, 4},
      {"10 11 12 11, then 13", {0, 1, 2, 1}, 3},
      {"11 10, then 12", {1, 0}, 2},
      {"10 11 11, then 12", {0, 1, 1}, 2},
  };
  constexpr int kPauseMs = 300;
  constexpr int kThenMs = 200;  // It sends on in sequence after the packet that decides.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.scene);
    StrayCall call;
    call.Talk(Speech(kRateHz, 1), {});
    const uint32_t alice = StrayCall::SsrcOf(call.alice, false);
    // She stops right after a packet, so the new sender's first ones come before her next is due.
    ASSERT_TRUE(call.AwaitAlicesPackets(call.ArrivalsOf(alice).size() + 1, {}));
    call.SetAliceSending(false);
    std::vector<Bytes> packets;
    for (int i = 0; i < test.next + kThenMs / kPacketMs; ++i) {
      packets.push_back(call.TakeStrayPacket());
    }
    for (size_t i = 0; i < test.first.size(); ++i) {
      call.SendLater(i < test.first.size() / 2 ? 0 : kPhaseMs, packets[test.first[i]]);
    }
    for (size_t i = test.next; i < packets.size(); ++i) {
      call.SendLater(kPhaseMs + kPauseMs + static_cast<int>(i - test.next) * kPacketMs, packets[i]);
    }

    const uint32_t sender = StrayCall::SsrcOf(call.stray, false);
    for (int ms = 0; call.ArrivalsOf(sender).size() <= test.first.size(); ms += kStepMs) {
      ASSERT_LE(ms, kPauseMs + kStepMs) << "the packet after the pause was not sent";
      call.Step({}, {});
    }
    const uint32_t takenBy = StrayCall::SsrcOf(call.bob, true);
    const int64_t decidedMs = call.ArrivalsOf(sender).back().atMs;
    const int64_t thenMs = call.NowMs();
    const int untilMs =
        MsUntilTone(call.Talk(Samples(kRateHz * kThenMs / 1000), {}), kStraysToneHz);
    const int heardAfterMs = untilMs < 0 ? -1 : static_cast<int>(thenMs + untilMs - decidedMs);
    const int64_t lastMs = call.ArrivalsOf(alice).back().atMs;
    std::printf(
        "%-22s its first packets %d ms after Alice's last, the one that decides %d ms; heard %d ms "
        "after that one\n",
        test.scene, static_cast<int>(call.ArrivalsOf(sender).front().atMs - lastMs),
        static_cast<int>(decidedMs - lastMs), heardAfterMs);
    EXPECT_EQ(takenBy, sender) << "the packet after the pause did not take the call";
    EXPECT_GT(heardAfterMs, 0);
    EXPECT_LE(heardAfterMs, 100);
  }
}

}  // namespace
}  // namespace kavrel::test
