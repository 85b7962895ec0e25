/*
 * Tests noise suppression at three depths: as a component of the whole module, in its learning of
 * thresholds from histograms, and through its C interface. The first tests pass synthetic speech
 * and noise through Suppress and measure levels and signal-to-noise ratios, or demand equal
 * samples. The others call the learning code and the instance functions directly with hand-picked
 * values.
 */
#include "audio_processing/ns/noise_suppressor.h"

#include <gmock/gmock.h>

#include <numeric>

#include "audio_processing/figures.h"
#include "audio_processing/ns/feature_learning.h"
#include "audio_processing/scene.h"

namespace kavrel::test {
namespace {

// A fresh processor for each call, so nothing learnt from one signal reaches the next.
Samples Suppress(SampleView signal, int rateHz, int level) {
  const Processor processor = MakeProcessor(rateHz);
  Require(processor->noise_suppression()->set_level(static_cast<NoiseSuppression::Level>(level)));
  Require(processor->noise_suppression()->Enable(true));
  return RunCall(*processor, {}, signal);
}

TEST(NoiseSuppressorTest, LowersSteadyNoiseByPolicyAndKeepsSpeech) {
  // Indexed by policy: a higher one must remove more.
  constexpr std::array<double, 4> kAtLeastDb = {4, 9, 13, 15};
  for (const int rateHz : {8000, 16000, 32000}) {
    const Samples speech = Speech(rateHz, 8);
    // A tenth of the speech's RMS puts the noise 20 dB below it.
    const Samples noise = WhiteNoise(1, speech.size(), Rms(speech) / 10);
    for (int level = 0; level < 4; ++level) {
      const std::string name = std::to_string(rateHz) + " Hz, policy " + std::to_string(level);
      // The first 4 s are left out of the measurement, to give the suppressor time to learn the
      // noise.
      const double removed = RemovedDb(noise, Suppress(noise, rateHz, level), 4, rateHz);
      EXPECT_GT(Figure(name + ", noise removed", removed), kAtLeastDb[level]);
      const double lost =
          RemovedDb(speech, Suppress(Mixed(speech, noise), rateHz, level), 3, rateHz);
      EXPECT_NEAR(Figure(name + ", speech lost", lost), 0, 3);
    }
  }
}

TEST(NoiseSuppressorTest, ImprovesTheWaveformAndLagsBySixMilliseconds) {
  for (const int rateHz : {8000, 16000}) {
    const Samples speech = Speech(rateHz, 8);
    const Samples noisy = Mixed(speech, WhiteNoise(1, speech.size(), Rms(speech) / 2));
    // 6 ms is 48 samples at 8 kHz and 96 at 16 kHz. The clean speech is shifted by as much,
    // because a comparison out of step would count the lag itself as noise.
    const Samples late = Delayed(speech, 6 * rateHz / 1000);
    const double snr = SnrDb(From(late, 3, rateHz), From(Suppress(noisy, rateHz, 1), 3, rateHz));
    EXPECT_GT(snr, SnrDb(From(speech, 3, rateHz), From(noisy, 3, rateHz)) + 3);
  }
}

TEST(NoiseSuppressorTest, DigitalSilenceIsNotLearntFrom) {
  constexpr int kRate = 16000;
  const Samples noise = WhiteNoise(1, 2 * kRate, 300);
  Samples afterSilence(kRate);
  afterSilence.insert(afterSilence.end(), noise.begin(), noise.end());
  const Samples output = Suppress(afterSilence, kRate, 2);
  EXPECT_EQ(Samples(output.begin(), output.begin() + kRate), Samples(kRate));
  // Exact equality with a run that never had the silence: a second of zeros must leave the learnt
  // state as it was.
  EXPECT_EQ(Samples(output.begin() + kRate, output.end()), Suppress(noise, kRate, 2));
}

TEST(NoiseSuppressorTest, LearnsThresholdsBesideTheValuesOfNoise) {
  ns::FeatureHistograms histograms;
  for (int frame = 0; frame < 300; ++frame) histograms.Add({0.33F, 0.82F, 0.44F});
  ns::DecisionRule rule;
  ns::KavrelNs_LearnThresholds(histograms, rule);
  EXPECT_EQ(rule.thresholds.likelihood, 1) << "noise alone";
  EXPECT_THAT(rule.weights, testing::FieldsAre(0.5F, 0.5F, 0));

  // The 300 noise frames still count and outnumber these 199, so the thresholds stay tied to the
  // noise.
  for (int frame = 0; frame < 199; ++frame) histograms.Add({8, 0.2F, 3});
  ns::KavrelNs_LearnThresholds(histograms, rule);
  // The factors apply to 0.35 and not to the 0.33 that was added, as for the middle of a bin from
  // 0.3 to 0.4.
  EXPECT_NEAR(rule.thresholds.likelihood, 1.2 * 0.35, 1e-5);
  EXPECT_NEAR(rule.thresholds.flatness, 0.9 * 0.825, 1e-5);
  EXPECT_NEAR(rule.thresholds.difference, 1.2 * 0.45, 1e-5);
  EXPECT_FLOAT_EQ(rule.weights.difference, 1.0F / 3);

  ns::Histogram edges(0.1F);
  // Of these just 99.95 is counted. NAN fails every ordered comparison, so a range check has to be
  // written to reject it too.
  for (const float value : {-0.01F, 99.95F, 100.0F, 1e30F, NAN}) edges.Add(value);
  EXPECT_EQ(std::accumulate(edges.Counts().begin(), edges.Counts().end(), 0), 1);
}

TEST(NoiseSuppressorTest, ChecksItsArguments) {
  NsInst* inst = nullptr;
  ASSERT_EQ(KavrelNs_Create(&inst), 0);
  const Owned<NsInst, &KavrelNs_Free> owner(inst);
  Samples frame(160);
  // Refused because Init has not yet succeeded.
  EXPECT_EQ(KavrelNs_Process(inst, frame.data(), nullptr, frame.data(), nullptr), -1);
  EXPECT_EQ(KavrelNs_Init(inst, 48000), -1);
  ASSERT_EQ(KavrelNs_Init(inst, 32000), 0);
  EXPECT_EQ(KavrelNs_SetPolicy(inst, 4), -1);
  EXPECT_EQ(KavrelNs_SetPolicy(inst, -1), -1);
  // At 32 kHz the upper band is needed as well, so its null pointers are now an error.
  EXPECT_EQ(KavrelNs_Process(inst, frame.data(), nullptr, frame.data(), nullptr), -1);
}

}  // namespace
}  // namespace kavrel::test
