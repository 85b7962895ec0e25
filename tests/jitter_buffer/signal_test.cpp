// The signal operations by themselves, at each rate.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "jitter_buffer/signal/dtmf_generator.h"
#include "jitter_buffer/signal/expand.h"
#include "jitter_buffer/signal/merge.h"
#include "jitter_buffer/signal/pitch_search.h"
#include "jitter_buffer/signal/time_stretch.h"
#include "support/measures.h"

namespace kavrel::tesva {
namespace {

using test::LevelDb;
using Audio = test::Samples;

// Runs the signal operations on synthetic audio at 8, 16 and 32 kHz and compares the result with
// the waveform that should have come out. Feed fills the speech buffer and sets how much of it is
// unplayed, the operation works on that buffer through the context, and Conceal or Unplayed gives
// back the audio to measure. Tests that feed more than once carry on in the same buffer, so
// expansion has to be restarted where an earlier concealment must not count.
class SignalTest : public testing::TestWithParam<int> {
 protected:
  SignalTest() { _speech.Clear(_rate); }

  size_t Ms(double ms) const { return static_cast<size_t>(ms * _rate.Hz() / 1000); }

  // Three harmonics of 125 Hz: a period of 8 ms.
  Audio Vowel(double ms) const {
    // The amplitudes are 6000, 3000 and 2000, so the sum stays below 11000 and cannot clip.
    Audio vowel;
    for (const int k : {1, 2, 3}) {
      vowel = test::Mixed(vowel, test::Tone(125.0 * k, _rate.Hz(), Ms(ms), 6000.0 / k));
    }
    return vowel;
  }

  // Plays `audio` up to its last `unplayed` samples, learning the background on the way.
  void Feed(ConstSamples audio, size_t unplayed = 0) {
    // The audio must be a whole number of 10 ms blocks, because a shorter rest could not be cut to
    // that length.
    for (; !audio.empty(); audio = audio.subspan(Ms(10))) {
      _speech.Append(audio.first(Ms(10)));
      _background.Update(_speech, false);
    }
    // The overlap is counted on top of `unplayed`, which is why the tests compare with a reference
    // that starts one overlap earlier.
    _speech.Seek(static_cast<int64_t>(unplayed) + _rate.Overlap());
  }

  Audio Conceal(double ms) {
    Audio result;
    while (result.size() < Ms(ms)) {
      const ConstSamples period = _expand.NextPeriod(_context, Expand::Use::kPlayout);
      result.insert(result.end(), period.begin(), period.end());
      // Each period goes back into the buffer as if played, and whole periods are appended even
      // where the result is cut. The next call therefore starts after the surplus.
      _speech.Append(period);
    }
    result.resize(Ms(ms));
    return result;
  }

  Audio Unplayed() {
    const ConstSamples tail = _speech.Tail(_speech.Unplayed());
    return {tail.begin(), tail.end()};
  }

  const SampleRate _rate{GetParam()};
  SpeechBuffer _speech;
  BackgroundNoise _background;
  Statistics _statistics;
  Expand _expand;
  // Members are initialised in the order they are declared, so the context has to come after
  // everything it is built from.
  SignalContext _context{_rate, _speech, _background, kTesvaBgnOn, _statistics, {}};
};

INSTANTIATE_TEST_SUITE_P(Rates, SignalTest, testing::Values(8000, 16000, 32000),
                         testing::PrintToStringParamName());

TEST_P(SignalTest, APeakIsPlacedBetweenItsSamples) {
  for (const double position : {3.0, 3.5, 4.25, 5.75}) {
    std::array<int32_t, 10> parabola;
    // At position 3.5 the samples on both sides are 1e6 - 1e4 * 0.25 = 997500. Taking the larger
    // one would miss the height by 2500, so only interpolation comes within 700.
    for (int i = 0; i < 10; ++i) parabola[i] = std::lround(1e6 - 1e4 * std::pow(i - position, 2));
    const Peak peak = TakePeak(parabola, _rate);
    EXPECT_NEAR(peak.offset, position * Decimation(_rate), 0.5);
    EXPECT_NEAR(peak.height, 1e6, 700);
  }
}

TEST_P(SignalTest, ASteadyVowelIsContinuedAndThenFadedOutCompletely) {
  const Audio vowel = Vowel(120);
  Feed(std::span(vowel).first(Ms(100)));
  // The last 20 ms of the vowel were never fed, so they are what a perfect continuation would have
  // been.
  EXPECT_GT(test::SnrDb(std::span(vowel).last(Ms(20)), Conceal(20)), 30);

  double previousDb = LevelDb(vowel);
  for (int step = 0; step < 4; ++step) {
    // 64 ms is eight periods of the vowel, so the level is measured over whole periods and changes
    // only with the fade.
    const double levelDb = LevelDb(Conceal(64));
    EXPECT_LT(levelDb, previousDb - 1);
    previousDb = levelDb;
  }
  Conceal(500);
  EXPECT_EQ(_expand.MuteQ14(), 0);
  EXPECT_EQ(test::Rms(Conceal(20)), 0);
}

TEST_P(SignalTest, ADyingSoundNeverComesBackInverted) {
  Audio dying = Vowel(100);
  for (size_t i = Ms(70); i < dying.size(); ++i) {
    // The sound decays with a time constant of 5 ms and is down to about e^-6 of its level after
    // the last 30 ms.
    dying[i] = test::ToSample(dying[i] * std::exp(-static_cast<double>(i - Ms(70)) / Ms(5)));
  }
  Feed(dying);
  for (int previousQ14 = kUnityQ14; _expand.MuteQ14() > 0; previousQ14 = _expand.MuteQ14()) {
    _expand.NextPeriod(_context, Expand::Use::kPlayout);
    // The factor must fall with every period, which also guarantees that the loop ends. Below zero
    // it would turn the waveform upside down.
    ASSERT_LT(_expand.MuteQ14(), previousQ14);
    ASSERT_GE(_expand.MuteQ14(), 0);
  }
}

TEST_P(SignalTest, ConcealmentEndsInTheBackgroundNoiseAsTheModeSays) {
  const Audio noise = test::WhiteNoise(1, Ms(1000), 200);
  Feed(noise);
  Feed(Vowel(200));
  const SpeechBuffer beforeLoss = _speech;

  // The two flags say whether noise is heard after 1 s and again after a further 7 s. Fading noise
  // is present at the first point and gone at the second.
  const std::tuple<KavrelTesva_BgnMode, bool, bool> cases[] = {
      {kTesvaBgnOn, true, true}, {kTesvaBgnFade, true, false}, {kTesvaBgnOff, false, false}};
  for (const auto& [mode, heardSoon, heardLater] : cases) {
    // Both the buffer and the expansion go back to the moment of the loss, so no mode inherits the
    // fade of the one before.
    _speech = beforeLoss;
    _context.bgnMode = mode;
    _expand.Restart();
    for (const auto& [waitMs, heard] : {std::pair{1000, heardSoon}, {7000, heardLater}}) {
      Conceal(waitMs);
      EXPECT_NEAR(LevelDb(Conceal(500)), heard ? LevelDb(noise) : -200, 3) << "mode " << mode;
    }
  }
}

TEST_P(SignalTest, AMergeFindsThePhaseOfTheDecodedAudio) {
  const Audio vowel = Vowel(140);
  for (const double offsetMs : {0.0, 1.5, 3.0, 6.25}) {
    Feed(std::span(vowel).first(Ms(100)));
    _expand.Restart();
    // After 100 ms the vowel is 12.5 periods along, so audio decoded from offset 0 is half a
    // period, or 4 ms, out of step. The merge has to find that shift.
    Audio decoded(vowel.begin() + Ms(offsetMs), vowel.begin() + Ms(offsetMs + 20));
    int muteFactorQ14 = kUnityQ14;
    Merge(_context, _expand, decoded, muteFactorQ14);
    EXPECT_GT(test::SnrDb(std::span(vowel).subspan(Ms(100) - _rate.Overlap()), Unplayed()), 15)
        << offsetMs;
  }
}

TEST_P(SignalTest, StretchingMovesWholePeriodsAndLeavesTheWaveformIntact) {
  const Audio vowel = Vowel(140);
  for (const bool accelerate : {true, false}) {
    Feed(std::span(vowel).first(Ms(100)), Ms(30));
    const int before = _speech.Unplayed();
    EXPECT_EQ(accelerate ? Accelerate(_context, 0) : PreemptiveExpand(_context, 0),
              accelerate ? Mode::kAccelerate : Mode::kPreemptiveExpand);
    // One period of 8 ms is cut or added, so 30 ms unplayed becomes about 22 or 38.
    EXPECT_NEAR(std::abs(_speech.Unplayed() - before), Ms(8), 1);
    EXPECT_EQ(_speech.Unplayed() < before, accelerate);
    // The reference is the same in both directions, because moving a whole period leaves the phase
    // of a steady vowel unchanged.
    EXPECT_GT(test::SnrDb(std::span(vowel).subspan(Ms(70) - _rate.Overlap()), Unplayed()), 25);
  }
}

TEST_P(SignalTest, StretchingDeclinesWhereItWouldBeHeard) {
  // White noise has no period to cut or repeat, so both operations must decline and leave the
  // buffer as it was.
  Feed(test::WhiteNoise(1, Ms(100), 5000), Ms(30));
  const Audio before = Unplayed();
  EXPECT_EQ(Accelerate(_context, 0), Mode::kAccelerateFailed);
  EXPECT_EQ(PreemptiveExpand(_context, 0), Mode::kPreemptiveExpandFailed);
  EXPECT_EQ(Unplayed(), before);

  // Here the place for the cut has been played already. Only silence can be cut anywhere.
  Feed(Vowel(100), Ms(10));
  EXPECT_EQ(Accelerate(_context, 0), Mode::kAccelerateFailed);
  EXPECT_EQ(PreemptiveExpand(_context, 0), Mode::kPreemptiveExpandFailed);
  Feed(Audio(Ms(100)), Ms(10));
  EXPECT_EQ(PreemptiveExpand(_context, 0), Mode::kPreemptiveExpandLowEnergy);
  Feed(Audio(Ms(100)), Ms(30));
  EXPECT_EQ(Accelerate(_context, 0), Mode::kAccelerateLowEnergy);
}

TEST_P(SignalTest, AToneHasItsTwoFrequenciesAtItsVolume) {
  DtmfGenerator generator;
  Audio tone(Ms(200));
  generator.Generate({.event = 1}, _rate, tone);
  // The earlier event must not leak into this one. The split after 33 ms falls at 25.41 cycles of
  // 770 Hz, so the second call has to pick up the phase, or the amplitude would drop.
  generator.Generate({.event = 5, .volume = 10}, _rate, std::span(tone).first(Ms(33)));
  generator.Generate({.event = 5, .volume = 10}, _rate, std::span(tone).subspan(Ms(33)));
  EXPECT_NEAR(test::ToneAmplitude(tone, 1336, _rate.Hz()), 5104, 50);
  // The lower frequency is 3 dB weaker than the upper one, which gives 5104 / 1.414 = 3609.
  EXPECT_NEAR(test::ToneAmplitude(tone, 770, _rate.Hz()), 5104 / std::sqrt(2), 50);
}

TEST(RandomVector, HasZeroMeanAndUnitDeviationInQ13) {
  Audio values(256);
  RandomVector().Generate(values);
  EXPECT_EQ(std::accumulate(values.begin(), values.end(), 0), 0);
  // In Q13 a deviation of one is 8192, and 82 allows an error of one percent. The sum above has to
  // be exactly zero.
  EXPECT_NEAR(test::Rms(values), 8192, 82);
}

}  // namespace
}  // namespace kavrel::tesva
