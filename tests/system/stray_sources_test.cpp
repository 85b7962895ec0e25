// A call over loopback UDP while other senders reach its RTP port, on a stepped clock: a stray
// sender of the call's codec, and made-up datagrams. Only the call's own peer may be heard, also
// when it pauses, starts anew with a new SSRC, or its first packets come out of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/wrapping.h"
#include "support/measures.h"
#include "support/speech.h"
#include "system/stray_call.h"

namespace kavrel::test {
namespace {

TEST(StraySources, TheCallKeepsPlayingBesideOtherSenders) {
  const struct {
    const char* scene;
    Strangers strangers;
  } cases[] = {
      {"alone", {}},
      {"a stray sender at 50 a second", {.straySender = 50}},
      {"a stray sender at 500 a second", {.straySender = 500}},
      {"made-up datagrams at 100 a second", {.madeUp = 100}},
  };
  StrayCall call;
  const Samples speech = Speech(kRateHz, 8);
  call.Talk(Speech(kRateHz, 1, Talker::kReader), {});  // The call settles first.
  for (const auto& test : cases) {
    const std::vector<double> seconds =
        LikenessEachSecond(speech, call.Talk(speech, test.strangers));
    EXPECT_GE(Median(seconds), 0.9) << test.scene << ": " << Show(seconds);
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), StrayCall::SsrcOf(call.alice, false))
        << test.scene;
    std::printf("%-36s median %.3f; each second %s\n", test.scene, Median(seconds),
                Show(seconds).c_str());
  }
}

// Alice starts sending anew, with a new SSRC, and says a tone from then on. A stray sender that
// has been sending beside her old SSRC goes on at some phase of her packets' 20 ms; her new SSRC
// starts 10 ms out of step with the old, so that the stray sender's packets come first after some
// of its pauses and second after others.
TEST(StraySources, APeerThatChangesItsSsrcIsHeardWithin250Ms) {
  const struct {
    const char* scene;
    Strangers strangers;
    int restMs;  ///< Between stopping and starting to send.
  } cases[] = {
      {"alone", {}, 0},
      {"made-up datagrams at 100 a second", {.madeUp = 100}, 0},
      {"a stray sender at Alice's packets", {.straySender = 50, .strayPhaseMs = 0}, kStepMs},
      {"a stray sender 5 ms after them", {.straySender = 50, .strayPhaseMs = 5}, kStepMs},
      {"a stray sender 10 ms after them", {.straySender = 50, .strayPhaseMs = 10}, kStepMs},
      {"a stray sender 15 ms after them", {.straySender = 50, .strayPhaseMs = 15}, kStepMs},
  };
  const Samples tone = Tone(kAlicesToneHz, kRateHz, kRateHz, 8000);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.scene);
    StrayCall call;
    const int startMs = call.MsUntilToneHeard(test.strangers);
    Samples heard = call.Talk(Speech(kRateHz, 2), test.strangers);
    const uint32_t before = StrayCall::SsrcOf(call.alice, false);
    call.SetAliceSending(false);
    for (int ms = 0; ms < test.restMs; ms += kStepMs) Append(heard, call.Step({}, test.strangers));
    call.SetAliceSending(true);
    const uint32_t after = StrayCall::SsrcOf(call.alice, false);
    ASSERT_NE(after, before);

    const Samples followed = call.Talk(tone, test.strangers);
    Append(heard, followed);
    const int followMs = MsUntilTone(followed, kAlicesToneHz);
    const int strangerMs = ToneMs(heard, kStraysToneHz);
    std::printf(
        "%-36s the new SSRC's first packet %d ms after the old one's last; heard %d ms after "
        "the call began, %d ms after the new SSRC; the stranger for %d ms\n",
        test.scene, call.MsBetween(before, after), startMs, followMs, strangerMs);
    EXPECT_GT(startMs, 0) << "the tone was never heard at the start of the call";
    EXPECT_GT(followMs, 0) << "the new SSRC was never heard";
    EXPECT_LE(followMs, 250);
    EXPECT_EQ(strangerMs, 0);
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), after);
  }
}

/// A stretch of a call in which Alice sends nothing.
struct Pause {
  int atMs = 0;
  int forMs = 0;

  int EndMs() const { return atMs + forMs; }
  bool Overlaps(int second) const { return second * 1000 < EndMs() && (second + 1) * 1000 > atMs; }
};

/// What Bob heard of a call in which Alice pauses and comes back with a tone each time.
struct PausedCall {
  Samples said;
  Samples heard;
  std::vector<int> heardAgainMs;  ///< After her first packet back, for each pause.
  size_t lastHeardAgain = 0;      ///< Where in `heard` she was heard after her last pause.
};

/// Alice talks for `lengthMs`, holding her sending in each pause.
PausedCall TalkWithPauses(StrayCall& call, int lengthMs, const std::vector<Pause>& pauses,
                          const Strangers& strangers) {
  PausedCall talk{.said = Speech(kRateHz, lengthMs / 1000.0)};
  const Samples comingBack = Tone(kAlicesToneHz, kRateHz, kRateHz * 3 / 10, 8000);
  for (const Pause& pause : pauses) {
    const auto back = static_cast<ptrdiff_t>(pause.EndMs()) * kRateHz / 1000;
    std::ranges::copy(comingBack, talk.said.begin() + back);
  }
  const uint32_t alice = StrayCall::SsrcOf(call.alice, false);
  std::optional<int64_t> backMs;  // Since she sends again, until she is heard.
  for (int ms = 0; ms < lengthMs; ms += kStepMs) {
    for (const Pause& pause : pauses) {
      if (ms == pause.atMs || ms == pause.EndMs()) {
        call.alice.Must(call.alice.base.SetOnHoldStatus(kChannel, ms == pause.atMs, kHoldSending));
      }
      if (ms == pause.EndMs()) backMs = call.NowMs();
    }
    const auto at = static_cast<size_t>(ms) * kRateHz / 1000;
    const SampleView block = call.Step(SampleView(talk.said).subspan(at, kRateHz / 100), strangers);
    Append(talk.heard, block);
    if (backMs && CarriesTone(block, kAlicesToneHz)) {
      const auto arrivals = call.ArrivalsOf(alice);
      const auto first = std::ranges::find_if(
          arrivals, [&](const Arrival& arrival) { return arrival.atMs >= *backMs; });
      if (first == arrivals.end()) throw std::logic_error("heard before she sent");
      talk.heardAgainMs.push_back(static_cast<int>(call.NowMs() - first->atMs));
      talk.lastHeardAgain = talk.heard.size();
      backMs.reset();
    }
  }
  return talk;
}

// Alice stops sending for a while, on hold or between talkspurts, while a stray sender goes on
// throughout. She is heard again as soon as she comes back, and a stray sender may be heard only
// in a pause of a second or more.
TEST(StraySources, APeerThatPausesIsHeardAgainAtOnce) {
  const struct {
    const char* scene;
    std::vector<Pause> pauses;
  } cases[] = {
      {"a pause of 300 ms", {{1000, 300}}},
      {"two pauses of 500 ms", {{1000, 500}, {4000, 500}}},
      {"a pause of 5 s", {{1000, 5000}}},
  };
  constexpr int kLongestUnheardMs = 1000;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.scene);
    StrayCall call;
    call.Talk(Speech(kRateHz, 1, Talker::kReader), {});  // The call settles first.
    const int lengthMs = std::max(8000, test.pauses.back().EndMs() + 4000);
    const PausedCall talk =
        TalkWithPauses(call, lengthMs, test.pauses, {.straySender = 50, .strayPhaseMs = 10});

    const std::vector<double> seconds = LikenessEachSecond(talk.said, talk.heard, [&](int second) {
      return std::ranges::none_of(test.pauses, [&](const Pause& p) { return p.Overlaps(second); });
    });
    const int strangerMs = ToneMs(talk.heard, kStraysToneHz);
    const int strangerAfterMs =
        ToneMs(SampleView(talk.heard).subspan(talk.lastHeardAgain), kStraysToneHz);
    std::string again = talk.heardAgainMs.empty() ? "never" : "";
    for (const int ms : talk.heardAgainMs) again += std::to_string(ms) + " ms ";
    std::printf(
        "%-20s median %.3f (%s); heard again after her first packet back: %s; the stranger for "
        "%d ms, %d ms after that\n",
        test.scene, Median(seconds), Show(seconds).c_str(), again.c_str(), strangerMs,
        strangerAfterMs);
    EXPECT_GE(Median(seconds), 0.9) << Show(seconds);
    EXPECT_EQ(talk.heardAgainMs.size(), test.pauses.size()) << "not heard again after each pause";
    for (const int ms : talk.heardAgainMs) EXPECT_LE(ms, 100);
    EXPECT_EQ(strangerAfterMs, 0);
    const bool longPause = std::ranges::any_of(
        test.pauses, [&](const Pause& pause) { return pause.forMs >= kLongestUnheardMs; });
    if (!longPause) {
      EXPECT_EQ(strangerMs, 0);
    }
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), StrayCall::SsrcOf(call.alice, false));
  }
}

// Alice's first two packets reach Bob the other way round, and a stray sender starts right after.
TEST(StraySources, APeerWhoseFirstPacketsAreSwappedKeepsTheCall) {
  StrayCall call(AlicesPath::kSwappingHerFirstTwo);
  const Samples speech = Speech(kRateHz, 4);
  ASSERT_TRUE(call.AwaitAlicesPackets(2, {}));
  const Samples heard = call.Talk(speech, {.straySender = 50, .strayPhaseMs = 10});
  const uint32_t alice = StrayCall::SsrcOf(call.alice, false);
  const auto arrived = call.ArrivalsOf(alice);
  ASSERT_GE(arrived.size(), 2U);
  EXPECT_EQ(WrapTo<uint16_t>(arrived[0].sequenceNumber - arrived[1].sequenceNumber), 1)
      << "her first two packets were not swapped";
  const std::vector<double> seconds = LikenessEachSecond(speech, heard);
  const int strangerMs = ToneMs(heard, kStraysToneHz);
  std::printf("median %.3f (%s); the stranger for %d ms\n", Median(seconds), Show(seconds).c_str(),
              strangerMs);
  EXPECT_GE(Median(seconds), 0.9) << Show(seconds);
  EXPECT_EQ(strangerMs, 0);
  EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), alice);
}

}  // namespace
}  // namespace kavrel::test
