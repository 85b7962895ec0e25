/*
 * Checks the mobile echo control first in whole calls, for echo removed, near speech kept,
 * background noise filled in and a learnt echo path reused. After that its parts are driven
 * directly: the channel correction, the gain filter, the delay estimator and the C interface. The
 * call tests report a fixed delay and place the echo later than that, so the delay search takes
 * part in the result. Levels are compared after the opening seconds, which are left for learning.
 */
#include "audio_processing/aecm/mobile_echo_control.h"

#include <gmock/gmock.h>

#include "audio_processing/aecm/delay_estimator.h"
#include "audio_processing/aecm/wiener_filter.h"
#include "audio_processing/figures.h"
#include "audio_processing/scene.h"

namespace kavrel::test {
namespace {

constexpr int kDelayMs = 40;

Processor MakeEchoControl(int rateHz) {
  Processor processor = MakeProcessor(rateHz);
  Require(processor->mobile_echo_control()->Enable(true));
  return processor;
}

TEST(MobileEchoControlTest, RemovesEchoEvenWhenPartOfTheDelayIsNotReported) {
  for (const int rateHz : {8000, 16000}) {
    const Samples farEnd = Speech(rateHz, 12);
    // With 40 ms reported, the echo lies at 55 or 155 ms.
    for (const int unreportedMs : {15, 115}) {
      const Samples nearEnd = WithHiss(Echo(farEnd, rateHz, kDelayMs + unreportedMs));
      const Samples output = RunCall(*MakeEchoControl(rateHz), farEnd, nearEnd, kDelayMs);
      EXPECT_GT(Figure("echo removed, dB", RemovedDb(nearEnd, output, 5, rateHz)), 15);
    }
  }
}

TEST(MobileEchoControlTest, NearSpeechPassesWhileNoiseSuppressionIsSwitched) {
  constexpr int kRate = 16000;
  const Samples talker = Speech(kRate, 6, Talker::kReader);
  const auto run = [&](const Processor& processor) {
    return RunCall(*processor, Samples(talker.size()), talker, kDelayMs, [&](size_t frame) {
      // Odd numbers of frames, so that a queue left out of step would not fall back into it.
      EXPECT_EQ(
          processor->noise_suppression()->Enable((frame >= 101 && frame < 204) || frame >= 301), 0);
    });
  };
  // The reference runs through a plain processor with the same switching of noise suppression, so
  // that its effect cancels out. Echo control adds 112 samples of latency, 7 ms at this rate,
  // which the reference is delayed by before the waveforms are compared.
  const Samples expected = Delayed(run(MakeProcessor(kRate)), 48 + 64);
  EXPECT_GT(SnrDb(From(expected, 0.5, kRate), From(run(MakeEchoControl(kRate)), 0.5, kRate)), 30);
}

TEST(MobileEchoControlTest, ComfortNoiseKeepsTheBackground) {
  constexpr int kRate = 8000;
  const Samples farEnd = Speech(kRate, 10);
  const Samples noise = WhiteNoise(3, farEnd.size(), 100);
  const Samples nearEnd = Mixed(Echo(farEnd, kRate, kDelayMs + 15), noise);
  const auto backgroundLostDb = [&](bool comfortNoise) {
    const Processor processor = MakeEchoControl(kRate);
    Require(processor->mobile_echo_control()->enable_comfort_noise(comfortNoise));
    Require(processor->mobile_echo_control()->set_routing_mode(MobileEchoControl::kLoudestRouting));
    const Samples output = RunCall(*processor, farEnd, nearEnd, kDelayMs);
    // Starting from 0 works because the levels are relative to full scale and the output is far
    // quieter than that.
    double quietestDb = 0;
    // The output is cut into windows of 100 ms, and the quietest one counts. An average would hide
    // short gaps in the background.
    for (size_t i = 5 * kRate; i < output.size(); i += kRate / 10) {
      quietestDb = std::min(quietestDb, LevelDb(SampleView(output).subspan(i, kRate / 10)));
    }
    return LevelDb(noise) - quietestDb;
  };
  EXPECT_LT(Figure("deepest gap with comfort noise, dB", backgroundLostDb(true)), 10);
  // Without comfort noise the gaps must be deep, which shows that the check above measures the
  // noise filled in and not a suppressor that never closes.
  EXPECT_GT(backgroundLostDb(false), 20);
}

TEST(MobileEchoControlTest, ALearntEchoPathCarriesOverToAnotherCall) {
  constexpr int kRate = 8000;
  const Processor first = MakeEchoControl(kRate);
  aecm::EchoPath initial{};
  Require(first->mobile_echo_control()->GetEchoPath(initial.data(), 130));
  EXPECT_EQ(initial[1], 1815);
  const Samples farEnd = Speech(kRate, 6);
  RunCall(*first, farEnd, Echo(farEnd, kRate, kDelayMs + 15, 20), kDelayMs);
  aecm::EchoPath learnt{};
  Require(first->mobile_echo_control()->GetEchoPath(learnt.data(), 130));
  // This echo is weak, so the learnt path has to drop to less than half its starting value here.
  // That also makes it distinct from the default when it is loaded below.
  EXPECT_LT(learnt[8], initial[8] / 2);

  const Processor second = MakeProcessor(kRate);
  MobileEchoControl& control = *second->mobile_echo_control();
  aecm::EchoPath loaded{};
  EXPECT_EQ(control.SetEchoPath(learnt.data(), 129), AudioProcessing::kBadParameterError);
  EXPECT_EQ(control.SetEchoPath(nullptr, 130), AudioProcessing::kNullPointerError);
  // The path is handed over while the component is still disabled, when it can be set but not read
  // back. It has to survive both enabling and a fresh Initialize.
  Require(control.SetEchoPath(learnt.data(), 130));
  EXPECT_EQ(control.GetEchoPath(loaded.data(), 130), AudioProcessing::kNotEnabledError);
  Require(control.Enable(true));
  Require(second->Initialize());
  Require(control.GetEchoPath(loaded.data(), 130));
  EXPECT_EQ(loaded, learnt);
}

// In Q28 a 32-bit value holds less than 8 in magnitude, so a larger correction must stop at the
// limit of its own sign instead of wrapping to the other.
TEST(MobileEchoControlTest, AnOversizedCorrectionSaturatesByItsSign) {
  // A weak far-end bin against a loud near end, and the largest gain against a silent near end.
  EXPECT_EQ(aecm::ChannelCorrectionQ28(1 << 20, {17, 0, 20000, 0}, 0, 1), INT32_MAX);
  EXPECT_EQ(aecm::ChannelCorrectionQ28(INT32_MAX, {31, 0, 0, 0}, 0, 1), INT32_MIN);
}

TEST(MobileEchoControlTest, ALoudEchoEstimateClosesEveryBinAtOnce) {
  aecm::EchoEstimate echo;
  echo.bins.fill(16000 * 16000);
  aecm::Magnitudes nearEnd;
  nearEnd.bins.fill(16000);
  aecm::WienerFilter filter(false);
  for (int block = 0; block < 20; ++block) {
    // The gains must be zero from block 0 on, with no ramp that would let the first loud echo
    // through.
    ASSERT_THAT(filter.ComputeGains(echo, 3072, nearEnd), testing::Each(0)) << block;
  }
}

TEST(DelayEstimatorTest, FindsTheLagOnlyWhileTheFarEndIsActive) {
  EXPECT_FALSE(aecm::KavrelDelayEstimator::Create(43, 100));
  EXPECT_FALSE(aecm::KavrelDelayEstimator::Create(65, 0));
  auto estimator = aecm::KavrelDelayEstimator::Create(65, 100).value();

  constexpr int kLag = 37;
  Random random(1);
  // The extra kLag entries let the far end read 37 spectra ahead of the near end up to the last
  // block. What the far end holds at block 0 reaches the near end at block 37.
  std::vector<std::array<uint16_t, 65>> spectra(kLag + 1000);
  for (auto& spectrum : spectra)
    std::ranges::generate(spectrum, [&] { return random.Between(0, 5000); });
  for (int block = 0; block < 1000; ++block) {
    // The first 25 active blocks only warm up.
    const int delay =
        estimator.Process(spectra[block + kLag], spectra[block], block % 16, block >= 900);
    // Activity starts at block 900, and 25 blocks of warming up put the first answer at 925. Until
    // then the delay is 0, though the spectra matched all along.
    ASSERT_EQ(delay, block < 925 ? 0 : kLag) << block;
  }
  int q = 0;
  EXPECT_THAT(spectra[999], testing::ElementsAreArray(estimator.AlignedFarend(q)));
  // The aligned far end comes with the Q value it was stored with, not the latest one. It was
  // stored at block 999 - 37 = 962, and 962 % 16 is 2.
  EXPECT_EQ(q, (999 - kLag) % 16);
  // The Q values used above run from 0 to 15; 16 is refused with -1.
  EXPECT_EQ(estimator.Process(spectra[0], spectra[0], 16, true), -1);
}

TEST(MobileEchoControlTest, ChecksItsArgumentsAndPassesTheCleanSignalThroughAtFirst) {
  AecmInst* inst = nullptr;
  ASSERT_EQ(KavrelAecm_Create(&inst), 0);
  const Owned<AecmInst, &KavrelAecm_Free> owner(inst);
  const auto error = [&](int result) { return result == 0 ? 0 : KavrelAecm_GetErrorCode(inst); };
  // The two inputs differ, so the output shows which of them was passed through.
  const Samples noisy = WhiteNoise(1, 160, 1000);
  const Samples clean = WhiteNoise(2, 160, 100);
  Samples out(160);

  // The size is checked before the state: a wrong size is reported as such even without Init, and
  // only the right one gets as far as the uninitialized error.
  EXPECT_EQ(error(KavrelAecm_InitEchoPath(inst, noisy.data(), 128)), kAecBadParameterError);
  EXPECT_EQ(error(KavrelAecm_InitEchoPath(inst, noisy.data(), 130)), kAecUninitializedError);
  EXPECT_EQ(error(KavrelAecm_Init(inst, 32000)), kAecBadParameterError);
  ASSERT_EQ(KavrelAecm_Init(inst, 16000), 0);
  EXPECT_EQ(error(KavrelAecm_SetConfig(inst, {.cngMode = 2})), kAecBadParameterError);
  EXPECT_EQ(error(KavrelAecm_SetConfig(inst, {.echoMode = 5})), kAecBadParameterError);
  EXPECT_EQ(error(KavrelAecm_Process(inst, nullptr, clean.data(), out.data(), 160, 0)),
            kAecNullPointerError);
  EXPECT_EQ(error(KavrelAecm_Process(inst, noisy.data(), nullptr, out.data(), 80, 0)),
            kAecBadParameterError);
  // A delay of 501 draws only a warning, so the frame is still written, and at this early stage it
  // is the clean input unchanged.
  EXPECT_EQ(error(KavrelAecm_Process(inst, noisy.data(), clean.data(), out.data(), 160, 501)),
            kAecmBadParameterWarning);
  EXPECT_EQ(out, clean);
}

}  // namespace
}  // namespace kavrel::test
