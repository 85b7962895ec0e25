/*
 * Exercises a voice activity detector through its C interface, and its band features and level
 * models directly. A wrapper owns one instance, sets it up and turns a signal into one decision
 * per frame. An instance adapts to what it hears, so some tests go on with the same one to see it
 * learn, while others take a new one for an independent result.
 */
#include "signal_processing/vad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/owned.h"
#include "signal_processing/vad/band_model.h"
#include "support/measures.h"
#include "support/signals.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

class Detector {
 public:
  // SetMode fails before Init, so the order of calls matters. At 8000 Hz a 10 ms frame is 8 * 10 =
  // 80 samples.
  explicit Detector(int rateHz, int frameMs, int mode = 0)
      : _rateHz(rateHz), _frame(rateHz / 1000 * frameMs) {
    VadInst* inst = nullptr;
    EXPECT_EQ(KavrelVad_Create(&inst), 0);
    _inst.reset(inst);
    EXPECT_EQ(KavrelVad_Init(inst), 0);
    EXPECT_EQ(KavrelVad_SetMode(inst, mode), 0);
  }

  VadInst* Instance() { return _inst.get(); }

  // Drops an incomplete last frame. The instance keeps what it learned from earlier calls, so
  // successive signals are heard as one stream.
  std::vector<int> Decide(SampleView signal) {
    std::vector<int> decisions;
    for (size_t i = 0; i + _frame <= signal.size(); i += _frame) {
      decisions.push_back(KavrelVad_Process(_inst.get(), _rateHz, &signal[i], _frame));
    }
    return decisions;
  }

  int CountActive(SampleView signal) {
    const std::vector<int> decisions = Decide(signal);
    return std::count(decisions.begin(), decisions.end(), 1);
  }

  // The signal must hold at least one whole frame, or this divides zero by zero.
  double ActiveShare(SampleView signal) {
    return CountActive(signal) / static_cast<double>(signal.size() / _frame);
  }

 private:
  int _rateHz;
  int _frame;
  Owned<VadInst, &KavrelVad_Free> _inst;
};

TEST(Vad, FindsRealSpeechAndLessOfItInHigherModes) {
  for (const int rateHz : {8000, 16000, 32000}) {
    const Samples speech = Speech(rateHz, 10, Talker::kReader);
    for (const int frameMs : {10, 20, 30}) {
      SCOPED_TRACE(testing::Message() << rateHz << " Hz, " << frameMs << " ms");
      double shares[4];
      for (int mode = 0; mode < 4; ++mode)
        shares[mode] = Detector(rateHz, frameMs, mode).ActiveShare(speech);
      EXPECT_GT(shares[0], 0.88);
      // Read backwards the shares must not fall, so equal neighbours pass; the next line asks for
      // a real drop from mode 0 to mode 3.
      EXPECT_TRUE(std::is_sorted(std::rbegin(shares), std::rend(shares)));
      EXPECT_LT(shares[3], shares[0] - 0.02);
      EXPECT_GT(shares[3], 0.5);
      EXPECT_EQ(Detector(rateHz, frameMs).CountActive(Samples(rateHz)), 0);
    }
  }
}

TEST(Vad, LearnsSteadyNoiseAndStillHearsSpeechOverIt) {
  Detector detector(8000, 10);
  // These are 25 frames, of which at least 7 must count as active while the noise is still new.
  EXPECT_GT(detector.ActiveShare(WhiteNoise(1, 2000, 300)), 0.25);
  // Ten seconds to learn from. The seeds differ, so the detector never meets the same samples
  // twice.
  detector.Decide(WhiteNoise(2, 80000, 300));
  EXPECT_LT(detector.ActiveShare(WhiteNoise(3, 40000, 300)), 0.1);
  EXPECT_GT(
      detector.ActiveShare(Mixed(WhiteNoise(4, 40000, 300), Speech(8000, 5, Talker::kReader))),
      0.7);
}

TEST(Vad, TheHangoverDependsOnModeFrameAndBurstLength) {
  struct Case {
    int mode, frameMs, burstFrames, hangoverFrames;
  };
  const Case cases[] = {{0, 10, 1, 8}, {0, 10, 6, 8}, {0, 10, 7, 14},
                        {1, 20, 9, 7}, {2, 30, 2, 2}, {3, 10, 9, 9}};
  for (const Case& c : cases) {
    // The burst ends inside its last frame, so that the filters are at rest in the next.
    const size_t frame = 8 * c.frameMs;
    // For a burst of one 10 ms frame this leaves 20 samples of noise, and the resize adds silence
    // after them.
    Samples signal = WhiteNoise(1, c.burstFrames * frame - 60, 8000);
    signal.resize(40 * frame);
    // Ones for the burst and its hangover, then zeros up to 40 frames. In mode 0 a burst of six 10
    // ms frames gives 14 ones, and one of seven gives 21.
    std::vector<int> expected(c.burstFrames + c.hangoverFrames, 1);
    expected.resize(40);
    EXPECT_EQ(Detector(8000, c.frameMs, c.mode).Decide(signal), expected)
        << c.mode << " " << c.burstFrames;
  }
}

TEST(Vad, InitForgetsEvenTheHarshestInput) {
  Detector detector(32000, 10, 3);
  Random random(1);
  for (int i = 0; i < 300; ++i) {
    const double toneHz = random.Between(50, 16000);
    detector.Decide(i % 2 == 0 ? FullScaleSquare(toneHz, 32000, 3200)
                               : WhiteNoise(i, 3200, random.Between(0, 30)));
  }
  // The detector compared with below is new and in mode 0, so Init has to undo mode 3 as well as
  // what was learned.
  ASSERT_EQ(KavrelVad_Init(detector.Instance()), 0);
  const Samples speech = Speech(32000, 3);
  EXPECT_EQ(detector.Decide(speech), Detector(32000, 10).Decide(speech));
}

TEST(Vad, RefusesBadArguments) {
  const Samples frame(960);
  VadInst* inst = nullptr;
  EXPECT_EQ(KavrelVad_Create(nullptr), -1);
  ASSERT_EQ(KavrelVad_Create(&inst), 0);
  EXPECT_EQ(KavrelVad_SetMode(inst, 0), -1);
  EXPECT_EQ(KavrelVad_Process(inst, 8000, frame.data(), 80), -1);
  ASSERT_EQ(KavrelVad_Init(inst), 0);
  EXPECT_EQ(KavrelVad_SetMode(inst, 4), -1);
  EXPECT_EQ(KavrelVad_SetMode(inst, -1), -1);
  EXPECT_EQ(KavrelVad_Process(inst, 8000, nullptr, 80), -1);
  // 240 samples are 15 ms at 16000 Hz and 320 are 40 ms at 8000 Hz, neither of them a frame of 10,
  // 20 or 30 ms. At 24000 Hz the 240 samples are 10 ms, but the rate is refused.
  for (const auto& [rateHz, length] :
       {std::pair{16000, 240}, {8000, 320}, {8000, 0}, {24000, 240}}) {
    EXPECT_EQ(KavrelVad_Process(inst, rateHz, frame.data(), length), -1);
  }
  EXPECT_EQ(KavrelVad_Free(inst), 0);
  EXPECT_EQ(KavrelVad_Free(nullptr), -1);
  EXPECT_EQ(KavrelVad_Init(nullptr), -1);

  char version[10] = "";
  // The text needs nine characters and a terminator, so 9 is one short and the buffer stays as it
  // was.
  EXPECT_EQ(KavrelVad_Version(version, 9), -1);
  EXPECT_STREQ(version, "");
  EXPECT_EQ(KavrelVad_Version(version, 10), 0);
  EXPECT_STREQ(version, "VAD 1.2.0");
}

TEST(VadFeatures, AToneIsLoudestInItsOwnBandAndMeasuredInDecibels) {
  const double toneHz[vad::kBands] = {170, 370, 750, 1500, 3500, 2500};
  const auto measure = [](double hz, double amplitude) {
    vad::FilterBankState state;
    return vad::KavrelVad_SubbandFeatures(Tone(hz, 8000, 240, amplitude), state).levelDbQ4;
  };
  for (size_t band = 0; band < vad::kBands; ++band) {
    const auto loud = measure(toneHz[band], 10000);
    EXPECT_EQ(std::max_element(loud.begin(), loud.end()) - loud.begin(), static_cast<int>(band));
    // Ten times the amplitude is 20 dB, a difference of 320 in sixteenths of a decibel.
    EXPECT_NEAR((loud[band] - measure(toneHz[band], 1000)[band]) / 16.0, 20, 0.5);
  }
}

TEST(VadModel, TheDensityIsGaussian) {
  const vad::Gaussian gaussian = {.weightQ7 = 128, .meanDbQ7 = 60 * 128, .deviationDbQ7 = 4 * 128};
  for (int db = 20; db <= 100; ++db) {
    int16_t deltaQ11 = 0;
    const double density = vad::KavrelVad_GaussianDensity(db * 16, gaussian, deltaQ11) / 1048576.0;
    // The factor 1 / sqrt(2 pi) is left out, so the peak at 60 dB is 1/4. The fixed part of the
    // tolerance serves the tails, where the exact value nears zero.
    const double exact = std::exp(-(db - 60) * (db - 60) / 32.0) / 4;
    EXPECT_NEAR(density, exact, 0.07 * exact + 0.0003) << db;
    // The distance from the mean over the variance of 16: at 76 dB it is 1, stored as 2048.
    EXPECT_NEAR(deltaQ11 / 2048.0, (db - 60) / 16.0, 0.001) << db;
  }
}

TEST(VadModel, TheFloorIgnoresTwoOutliersAndForgetsAfterAHundredFrames) {
  vad::MinimumTracker tracker;
  // All calls feed one tracker, so each expectation goes on from the one before.
  const auto feed = [&](int16_t level, int frames) {
    for (int i = 0; i < frames; ++i) vad::KavrelVad_TrackSubbandMinimum(level, tracker);
    return tracker.floorDbQ4;
  };
  EXPECT_EQ(feed(800, 1), 1600);
  EXPECT_EQ(feed(800, 9), 800);
  EXPECT_EQ(feed(400, 2), 800);
  EXPECT_EQ(feed(400, 8), 400);
  // The first 400 is now 100 frames old and still holds the floor down; the 600 frames that follow
  // let it rise.
  EXPECT_EQ(feed(1200, 90), 400);
  EXPECT_NEAR(feed(1200, 600), 1200, 50);
}

}  // namespace
}  // namespace kavrel::test
