// A call over loopback UDP while other senders reach its RTP port, on a stepped clock: a stray
// sender of the call's codec, and made-up datagrams. Only the call's own peer may be heard.
#include <gtest/gtest.h>

#include <cstdio>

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

// Alice starts sending anew, with a new SSRC, and says a tone from then on.
TEST(StraySources, APeerThatChangesItsSsrcIsHeardWithin250Ms) {
  for (const Strangers strangers : {Strangers{}, Strangers{.madeUp = 100}}) {
    SCOPED_TRACE(strangers.madeUp);
    StrayCall call;
    const int startMs = call.MsUntilToneHeard(strangers);
    call.Talk(Speech(kRateHz, 2), strangers);
    const uint32_t before = StrayCall::SsrcOf(call.alice, false);
    call.alice.Must(call.alice.base.StopSend(kChannel));
    call.alice.Must(call.alice.base.StartSend(kChannel));
    ASSERT_NE(StrayCall::SsrcOf(call.alice, false), before);

    const int followMs = call.MsUntilToneHeard(strangers);
    EXPECT_GT(startMs, 0) << "the tone was never heard at the start of the call";
    EXPECT_GT(followMs, 0) << "the new SSRC was never heard";
    EXPECT_LE(followMs, 250);
    EXPECT_EQ(StrayCall::SsrcOf(call.bob, true), StrayCall::SsrcOf(call.alice, false));
    std::printf(
        "made-up datagrams at %d a second: heard %d ms after the call began, %d ms after "
        "the new SSRC\n",
        strangers.madeUp, startMs, followMs);
  }
}

}  // namespace
}  // namespace kavrel::test
