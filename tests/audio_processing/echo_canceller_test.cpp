/*
 * Plays synthetic calls through the echo canceller and measures in decibels how much echo goes and
 * how much near speech and noise stays. The call tests derive the near end from a far-end signal
 * or a talker, pass both to RunCall with a reported delay, and compare levels only after the
 * opening seconds, which are left to adaptation. A hook given to RunCall changes the reported
 * delay, drift or render timing from frame to frame. The later tests drive the drift estimate, the
 * coherence, the statistics and the C interface directly, without a call around them.
 */
#include "audio_processing/aec/echo_canceller.h"

#include <gmock/gmock.h>
#include <xmmintrin.h>

#include "audio_processing/aec/coherence.h"
#include "audio_processing/aec/metrics.h"
#include "audio_processing/aec/skew.h"
#include "audio_processing/figures.h"
#include "audio_processing/scene.h"

namespace kavrel::test {
namespace {

constexpr int kRate = 16000;
constexpr int kDelayMs = 60;
constexpr int kFlightMs = 15;  // The echo comes this much later than the sound card reports.

Processor MakeCanceller(int rateHz) {
  Processor processor = MakeProcessor(rateHz);
  Require(processor->echo_cancellation()->Enable(true));
  return processor;
}

class EchoRemovalTest : public testing::TestWithParam<std::tuple<int, int>> {};

// Only delayMs is reported while the echo lies kFlightMs further back, so the canceller has to
// find the rest itself. For 60 ms reported, the echo sits at 75 ms.
TEST_P(EchoRemovalTest, RemovesTheEchoAndReportsItsLoss) {
  const auto [rateHz, delayMs] = GetParam();
  const Samples farEnd = Speech(rateHz, 12);
  const Samples nearEnd = Echo(farEnd, rateHz, delayMs + kFlightMs);
  const Processor processor = MakeCanceller(rateHz);
  Require(processor->echo_cancellation()->enable_metrics(true));
  const Samples output = RunCall(*processor, farEnd, nearEnd, delayMs);

  EXPECT_GT(Figure("echo removed, dB", RemovedDb(nearEnd, output, 5, rateHz)), 25);
  EchoCancellation::Metrics metrics;
  Require(processor->echo_cancellation()->GetMetrics(&metrics));
  EXPECT_NEAR(Figure("return loss, dB", metrics.echo_return_loss.average), 10, 3);
  EXPECT_GT(metrics.echo_return_loss_enhancement.average, 20);
  EXPECT_GT(Figure("by the filter alone, dB", metrics.a_nlp.maximum), 25);
  // The residual loss is the sum of the other two averages, compared exactly: 10 dB of return loss
  // and 25 dB of enhancement must give 35.
  EXPECT_EQ(metrics.residual_echo_return_loss.average,
            metrics.echo_return_loss.average + metrics.echo_return_loss_enhancement.average);
}

INSTANTIATE_TEST_SUITE_P(RatesAndDelays, EchoRemovalTest,
                         testing::Combine(testing::Values(8000, 16000, 32000),
                                          testing::Values(20, 60, 200)));

TEST(EchoCancellerTest, RecoversFromAnotherRoomAndAnotherDelay) {
  const Samples farEnd = Speech(kRate, 18);
  // The first round keeps the reported delay, so only the room changes; the second moves the delay
  // to 160 ms as well.
  for (const int laterDelayMs : {kDelayMs, 160}) {
    Samples nearEnd = Echo(farEnd, kRate, laterDelayMs + kFlightMs + 3, 10, 2);
    // The first 8 s come from the old room, and frame 800 of 10 ms each is the same instant, so
    // the hook below reports the new delay just as the echo moves. The temporary from Echo lives
    // until the end of this statement, which keeps its iterator valid during the copy.
    std::copy_n(Echo(farEnd, kRate, kDelayMs + kFlightMs).begin(), 8 * kRate, nearEnd.begin());
    const Processor processor = MakeCanceller(kRate);
    const Samples output = RunCall(*processor, farEnd, nearEnd, kDelayMs, [&](size_t frame) {
      if (frame >= 800) Require(processor->set_stream_delay_ms(laterDelayMs));
    });
    // The change falls at 8 s, so measuring from 13 s allows 5 s for adapting anew.
    EXPECT_GT(Figure("removed 5 s after the change, dB", RemovedDb(nearEnd, output, 13, kRate)),
              25);
  }
}

TEST(EchoCancellerTest, KeepsNearSpeechAloneAndInDoubleTalk) {
  // The canceller's output trails its input by 112 samples, 7 ms at this rate. SnrDb compares
  // waveforms, so the reference has to be delayed by the same amount or the misalignment would
  // count as noise.
  constexpr size_t kLatency = 48 + 64;
  const Samples talker = Speech(kRate, 14, Talker::kReader);
  const Processor idle = MakeCanceller(kRate);
  const Samples alone = RunCall(*idle, Samples(talker.size()), talker, kDelayMs);
  EXPECT_NEAR(Figure("lost alone, dB", RemovedDb(talker, alone, 1, kRate)), 0, 1);
  EXPECT_GT(SnrDb(From(Delayed(talker, kLatency), 1, kRate), From(alone, 1, kRate)), 30);
  EXPECT_FALSE(idle->echo_cancellation()->stream_has_echo());

  const Samples farEnd = Speech(kRate, 14);
  // The talker is brought to the far end's level and joins after 6 s, when the filter has had echo
  // alone to learn from. The measurements below start at that same point.
  const Samples joining = Delayed(Scaled(talker, LevelDb(farEnd) - LevelDb(talker)), 6 * kRate);
  const Samples nearEnd = Mixed(Echo(farEnd, kRate, kDelayMs + kFlightMs), joining);
  const Samples both = RunCall(*MakeCanceller(kRate), farEnd, nearEnd, kDelayMs);
  EXPECT_LT(Figure("lost in double talk, dB", RemovedDb(joining, both, 6, kRate)), 4);
  const double snr = SnrDb(From(Delayed(joining, kLatency), 6, kRate), From(both, 6, kRate));
  EXPECT_GT(Figure("double-talk SNR, dB", snr), 5);
}

TEST(EchoCancellerTest, SuppressesTheHighBandAndKeepsTheBackgroundNoise) {
  constexpr int kFullRate = 32000;
  const Samples farEnd = WhiteNoise(1, 8 * kFullRate, 3000);
  const Samples nearEnd = Echo(farEnd, kFullRate, kDelayMs + kFlightMs);
  const Samples output = RunCall(*MakeCanceller(kFullRate), farEnd, nearEnd, kDelayMs);
  // At 32 kHz the upper band spans 8 to 16 kHz. Looking at 9 to 15 kHz keeps clear of both its
  // edges.
  const auto highBandDb = [](SampleView signal) {
    return BandLevelDb(From(signal, 6, kFullRate), 9000, 15000, kFullRate);
  };
  EXPECT_GT(Figure("high band removed, dB", highBandDb(nearEnd) - highBandDb(output)), 15);

  const Samples speech = Speech(kRate, 12);
  const Samples noise = WhiteNoise(2, speech.size(), 100);
  const Samples noisyEcho = Mixed(Echo(speech, kRate, kDelayMs + kFlightMs), noise);
  const Samples comforted = RunCall(*MakeCanceller(kRate), speech, noisyEcho, kDelayMs);
  // The output is held against the noise alone, so the check works both ways: echo left behind
  // makes the output too loud, and gaps without comfort noise make it too quiet.
  EXPECT_NEAR(Figure("background lost, dB", RemovedDb(noise, comforted, 8, kRate)), 0, 5);
}

TEST(EchoCancellerTest, CancelsEachRenderChannelInEachCaptureChannel) {
  const Samples speech = Speech(kRate, 8);
  const Samples silence(speech.size());
  const Samples echo = Echo(speech, kRate, kDelayMs + kFlightMs);
  const Samples talker = Speech(kRate, 8, Talker::kReader);
  const Processor processor = MakeCanceller(kRate);
  Require(processor->set_num_channels(2, 2));
  Require(processor->set_num_reverse_channels(2));
  // The echo in capture channel 0 comes from render channel 1, while render channel 0 is silent.
  // Pairing channels by index would therefore leave the echo in place. Capture channel 1 holds
  // only the talker, who must survive.
  const Samples output =
      RunCall(*processor, Interleaved(silence, speech), Interleaved(echo, talker), kDelayMs);
  EXPECT_GT(RemovedDb(echo, ChannelOf(output, 0), 5, kRate), 20);
  EXPECT_LT(RemovedDb(talker, ChannelOf(output, 1), 5, kRate), 4);
}

// The loudspeaker's clock runs `ratio` times as fast as the microphone's.
double RemovedWithDrift(double ratio, bool compensate) {
  // These are 20 s of capture. The far end lasts 21 s because a ratio of 1.002 uses up about 2004
  // render frames in that time.
  constexpr size_t kFrames = 2000;
  const Samples farEnd = Speech(kRate, 21);
  Samples nearEnd = Echo(Resampled(farEnd, kRate * ratio, kRate), kRate, kDelayMs + kFlightMs);
  nearEnd.resize(kFrames * kRate / 100);
  const Processor processor = MakeCanceller(kRate);
  EchoCancellation& canceller = *processor->echo_cancellation();
  Require(canceller.enable_drift_compensation(compensate));

  size_t rendered = 0;
  // The running total is rounded, and each frame gets the difference of two totals, so rounding
  // errors don't add up. At 1.002 a frame drifts by 0.96 samples: 25 frames report 24 in all,
  // where rounding each frame by itself would report 25.
  const auto driftUpTo = [&](size_t frame) { return std::lround(frame * 480 * (ratio - 1)); };
  const Samples output = RunCall(*processor, {}, nearEnd, kDelayMs, [&](size_t frame) {
    const double due = static_cast<double>(frame + 1) * ratio;
    // Render frames are delivered whole, as near to the due time as that allows. At 1.002 one
    // capture frame gets two of them near frame 250, and again about every 500 frames; at 0.998
    // one is left out instead.
    while (static_cast<double>(rendered) < due - 0.5) {
      AudioFrame render = FrameOf(farEnd, kRate, rendered++);
      Require(processor->AnalyzeReverseStream(&render));
    }
    // The render count is within half a frame of what is due, so the reported delay moves between
    // 55 and 65 ms to follow it.
    Require(processor->set_stream_delay_ms(
        kDelayMs + std::lround(10 * (static_cast<double>(rendered) - due))));
    Require(canceller.set_stream_drift_samples(driftUpTo(frame + 1) - driftUpTo(frame)));
  });
  return RemovedDb(nearEnd, output, 10, kRate);
}

TEST(EchoCancellerTest, CompensatesClockDriftEitherWay) {
  for (const double ratio : {1.002, 0.998}) {
    const double with = Figure("with compensation, dB", RemovedWithDrift(ratio, true));
    EXPECT_GT(with, 20);
    EXPECT_GT(with, Figure("without, dB", RemovedWithDrift(ratio, false)));
  }
}

TEST(EchoCancellerTest, EstimatesTheDriftOnceAndWithoutOutliers) {
  std::vector<int32_t> raw(400, 3);
  raw[10] = 1500;
  raw[200] = -30000;
  // A plain mean of these 400 readings would be about -68, so the two outliers must be left out to
  // arrive at 3.
  EXPECT_NEAR(aec::EstimateDrift(raw, 48000).value(), 3, 1e-3);

  aec::KavrelAecSkew skew(48000, kRate);
  // Only call 426 returns false; the 425 before it and the 500 after it return true. The wild
  // early readings of 30000 must not leave resampling switched on.
  for (int call = 1; call <= 425; ++call) ASSERT_TRUE(skew.Update(30000, 160));
  EXPECT_FALSE(skew.Update(5, 160));
  for (int call = 0; call < 500; ++call) ASSERT_TRUE(skew.Update(5, 160));
  EXPECT_FALSE(skew.NeedsResampling());
}

TEST(EchoCancellerTest, RecoversFromAnExactCopyAMutedMicrophoneAndALongSilence) {
  const Samples speech = Speech(kRate, 8);
  const Samples silence(speech.size());
  const Processor processor = MakeCanceller(kRate);
  Require(processor->echo_cancellation()->enable_metrics(true));
  const unsigned flushMode = _MM_GET_FLUSH_ZERO_MODE();
  // The SSE exception flags are sticky: once raised they stay set until cleared. Clearing them
  // first makes the check after the run cover every block in it.
  _MM_SET_EXCEPTION_STATE(0);
  // For a delay of 20 ms the far end is held back by exactly that, so both ends see the same
  // blocks.
  RunCall(*processor, speech, Delayed(speech, 320), 20);
  EXPECT_EQ(_MM_GET_EXCEPTION_STATE() & _MM_EXCEPT_INVALID, 0U);
  RunCall(*processor, speech, silence, 20);
  // Cleared again so that only the silent run counts. Adaptive state that decays towards zero is
  // where denormal numbers would turn up.
  _MM_SET_EXCEPTION_STATE(0);
  RunCall(*processor, silence, silence, 20);
  EXPECT_EQ(_MM_GET_EXCEPTION_STATE() & _MM_EXCEPT_DENORM, 0U);
  // The flush-to-zero mode belongs to the calling thread, so it must be handed back as it was
  // found.
  EXPECT_EQ(_MM_GET_FLUSH_ZERO_MODE(), flushMode);

  const Samples talker = Speech(kRate, 8, Talker::kReader);
  EXPECT_NEAR(RemovedDb(talker, RunCall(*processor, silence, talker, 20), 1, kRate), 0, 1);
}

TEST(EchoCancellerTest, RoundingNeverLiftsACoherenceAboveOne) {
  aec::Coherence coherence(false);
  Random random(1);
  for (int block = 0; block < 200; ++block) {
    aec::Spectrum farEnd;
    aec::Spectrum nearEnd;
    for (size_t bin = 0; bin < aec::kBins; ++bin) {
      farEnd.re[bin] = static_cast<float>(1e5 * random.Gaussian());
      // A scaled copy is fully coherent, so the true value is 1 and rounding may push the computed
      // one to either side.
      nearEnd.re[bin] = 0.3F * farEnd.re[bin];
    }
    coherence.Update(farEnd, nearEnd, farEnd);
    ASSERT_THAT(coherence.FarWithNear(), testing::Each(testing::Le(1.0F)));
    ASSERT_THAT(coherence.NearWithError(), testing::Each(testing::Le(1.0F)));
  }
  // The lower bound keeps a result that is merely capped too low from passing.
  EXPECT_THAT(coherence.FarWithNear(), testing::Each(testing::Gt(0.999F)));
}

TEST(EchoCancellerTest, StatisticsSkipWhatIsNotFinite) {
  aec::KavrelAec_Stats stats;
  EXPECT_THAT(stats.Report(), testing::FieldsAre(-100, -100, -100, -100));
  for (const float value : {10.0F, INFINITY, NAN, 20.0F}) stats.Add(value, value);
  // An infinity or a NaN would spread into a sum or a maximum, yet all four fields stay finite.
  // The second is 18, above 15, the plain mean of 10 and 20.
  EXPECT_THAT(stats.Report(), testing::FieldsAre(20, 18, 20, 10));
}

TEST(EchoCancellerTest, ChecksItsArgumentsAndPassesBothBandsThroughAtFirst) {
  AecInst* inst = nullptr;
  ASSERT_EQ(KavrelAec_Create(&inst), 0);
  const Owned<AecInst, &KavrelAec_Free> owner(inst);
  // The calls only signal that they failed; the reason has to be fetched from the instance
  // afterwards.
  const auto error = [&](int result) { return result == 0 ? 0 : KavrelAec_GetErrorCode(inst); };
  const Samples low = WhiteNoise(1, 160, 1000);
  const Samples high = WhiteNoise(2, 160, 1000);
  Samples out(160);
  Samples outHigh(160);
  const auto process = [&](int16_t* highOutput, int16_t samples, int16_t delayMs) {
    return error(KavrelAec_Process(inst, low.data(), high.data(), out.data(), highOutput, samples,
                                   delayMs, 0));
  };

  EXPECT_EQ(process(outHigh.data(), 160, 0), kAecUninitializedError);
  EXPECT_EQ(error(KavrelAec_Init(inst, 44100, 48000)), kAecBadParameterError);
  EXPECT_EQ(error(KavrelAec_Init(inst, 32000, 96001)), kAecBadParameterError);
  ASSERT_EQ(KavrelAec_Init(inst, 32000, 48000), 0);
  EXPECT_EQ(error(KavrelAec_SetConfig(inst, {.nlpMode = 3})), kAecBadParameterError);
  EXPECT_EQ(error(KavrelAec_BufferFarend(inst, nullptr, 160)), kAecNullPointerError);
  EXPECT_EQ(error(KavrelAec_BufferFarend(inst, low.data(), 100)), kAecBadParameterError);
  EXPECT_EQ(process(nullptr, 160, 0), kAecNullPointerError);
  EXPECT_EQ(process(outHigh.data(), 80, 0), kAecBadParameterError);
  // A negative delay draws a warning, not an error: both bands are still written, as the next two
  // checks show.
  EXPECT_EQ(process(outHigh.data(), 160, -5), kAecBadParameterWarning);
  EXPECT_EQ(out, low);
  EXPECT_EQ(outHigh, high);

  char version[10];
  EXPECT_EQ(KavrelAec_GetVersion(version, 9), -1);
  EXPECT_EQ(KavrelAec_GetVersion(version, 10), 0);
}

}  // namespace
}  // namespace kavrel::test
