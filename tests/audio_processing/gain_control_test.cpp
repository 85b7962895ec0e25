/*
 * Checks the gain control at three depths: whole calls through the processor, the gain table and
 * detectors by themselves, and the C interface. The analog tests close the loop with a simulated
 * microphone whose next frame is scaled by the level just recommended. The digital tests leave the
 * input alone and read the gain from the output, as a negative RemovedDb. A second,
 * double-precision form of the compression curve serves as the reference for both the table and
 * the fixed gain.
 */
#include "audio_processing/agc/gain_control.h"

#include <gmock/gmock.h>

#include "audio_processing/agc/activity_detector.h"
#include "audio_processing/agc/gain_table.h"
#include "audio_processing/agc/microphone.h"
#include "audio_processing/figures.h"
#include "audio_processing/scene.h"

namespace kavrel::test {
namespace {

constexpr int kRate = 16000;

Processor MakeGainControl(GainControl::Mode mode, int rateHz = kRate) {
  Processor processor = MakeProcessor(rateHz);
  Require(processor->gain_control()->set_mode(mode));
  Require(processor->gain_control()->Enable(true));
  return processor;
}

Samples SpeechAt(double levelDb, double seconds, int rateHz = kRate) {
  const Samples speech = Speech(rateHz, seconds, Talker::kReader);
  return Scaled(speech, levelDb - LevelDb(speech));
}

// Its amplitude is proportional to its level, and it follows every recommendation.
struct Microphone {
  /// Returns what was captured, before processing. At `unityLevel` that is `sound` itself.
  Samples Capture(AudioProcessing& processor, SampleView sound) {
    const int rateHz = processor.sample_rate_hz();
    Samples captured;
    // Only whole 10 ms frames are played; a remainder at the end of the sound is dropped.
    for (size_t i = 0; i < sound.size() / (rateHz / 100); ++i) {
      AudioFrame frame = FrameOf(sound, rateHz, i);
      // With level 255 and unityLevel 100, a sample of 30000 would become 76500, more than 16 bits
      // hold. This is how the tests provoke clipping.
      for (int16_t& sample : frame.Samples()) sample = ToSample(sample * level / unityLevel);
      captured.insert(captured.end(), frame.Samples().begin(), frame.Samples().end());
      // The level in force for this frame is reported before processing, and the recommendation is
      // read afterwards, so a change takes effect from the next frame on.
      Require(processor.gain_control()->set_stream_analog_level(level));
      Require(processor.ProcessStream(&frame));
      level = processor.gain_control()->stream_analog_level();
      // Kept once set, since a later frame may no longer carry the warning.
      warned = warned || processor.gain_control()->stream_is_saturated();
    }
    return captured;
  }

  int level;
  // A double, so that the scaling doesn't truncate as an integer division would.
  double unityLevel;
  bool warned = false;
};

TEST(AnalogGainTest, BringsSpeechToTheTargetFromEitherSide) {
  for (const int rateHz : {8000, 16000, 32000}) {
    const Samples sound = SpeechAt(-24, 60, rateHz);
    for (const int startLevel : {20, 200}) {  // -30 and -10 dBFS.
      Microphone microphone{.level = startLevel, .unityLevel = 40};
      const Samples captured =
          microphone.Capture(*MakeGainControl(GainControl::kAdaptiveAnalog, rateHz), sound);
      // The captured signal is measured, not the processed one, so only movement of the microphone
      // level can bring it to the target.
      EXPECT_NEAR(Figure("level, dBFS", LevelDb(From(captured, 45, rateHz))), -20, 4);
    }
  }
}

TEST(AnalogGainTest, BacksOffOnClippingAndWarnsAtTheBottom) {
  const Processor processor = MakeGainControl(GainControl::kAdaptiveAnalog);
  Microphone microphone{.level = 255, .unityLevel = 100};
  const Samples captured = microphone.Capture(*processor, Tone(300, kRate, kRate, 30000));
  // The first half second is left for backing off; after it, no captured sample may reach full
  // scale.
  EXPECT_LT(*std::ranges::max_element(From(captured, 0.5, kRate)), 32767);
  EXPECT_FALSE(microphone.warned);

  // Now even the lowest level overdrives: 30000 at level 12 asks for 360000. Lowering can't cure
  // this, so the level stops at 12 and the warning has to come.
  microphone.unityLevel = 1;
  microphone.Capture(*processor, Tone(300, kRate, 2 * kRate, 30000));
  EXPECT_EQ(microphone.level, 12);
  EXPECT_TRUE(microphone.warned);
}

TEST(AnalogGainTest, LiftsALowStartAndASilentDevice) {
  const Processor processor = MakeGainControl(GainControl::kAdaptiveAnalog);
  Microphone microphone{.level = 10, .unityLevel = 100};
  // A single silent frame lifts the level from 10 to 31. The 60 silent frames that follow raise it
  // by just 3 more, so the two steps are checked apart.
  microphone.Capture(*processor, Samples(kRate / 100));
  EXPECT_EQ(microphone.level, 31);
  microphone.Capture(*processor, Samples(kRate * 6 / 10));
  EXPECT_EQ(microphone.level, 34);
}

TEST(AnalogGainTest, BoostsTheSamplesWhenTheDeviceIsAtItsMaximum) {
  const Processor processor = MakeGainControl(GainControl::kAdaptiveAnalog);
  GainControl& control = *processor->gain_control();
  Require(control.set_compression_gain_db(0));
  Require(control.set_target_level_dbfs(4));
  const Samples speech = SpeechAt(-45, 20);
  // Reporting 255 before each frame pins the device at its top, whatever is recommended. The gain
  // measured below must then come from the samples.
  const Samples output = RunCall(*processor, {}, speech, 0,
                                 [&](size_t) { Require(control.set_stream_analog_level(255)); });
  EXPECT_NEAR(-RemovedDb(speech, output, 15, kRate), 10, 2.5);
}

TEST(AnalogGainTest, TheLevelWaitsForEchoToEndOrTheCancellerToBeDisabled) {
  const Processor processor = MakeGainControl(GainControl::kAdaptiveAnalog);
  EchoCancellation& canceller = *processor->echo_cancellation();
  GainControl& control = *processor->gain_control();
  Require(canceller.Enable(true));
  const Samples farEnd = Speech(kRate, 6);
  RunCall(*processor, farEnd, Echo(farEnd, kRate, 35, 20), 20,
          [&](size_t) { Require(control.set_stream_analog_level(control.stream_analog_level())); });
  ASSERT_TRUE(canceller.stream_has_echo());
  // The recommendation is fed back for 6 s and still stands at 127, so the echo was not taken for
  // speech to be adjusted to.
  EXPECT_EQ(control.stream_analog_level(), 127);

  // The canceller last reported echo. If that stayed in force after disabling it, the level would
  // remain at 127 for the quiet speech below.
  Require(canceller.Enable(false));
  Microphone microphone{.level = 127, .unityLevel = 127};
  microphone.Capture(*processor, SpeechAt(-40, 6));
  EXPECT_GT(microphone.level, 140);
}

TEST(DigitalGainTest, TheVirtualMicrophoneRaisesQuietSpeechUntilTheRealLevelChanges) {
  const Processor processor = MakeGainControl(GainControl::kAdaptiveDigital);
  const Samples speech = SpeechAt(-40, 30);
  EXPECT_GT(Figure("gain, dB", -RemovedDb(speech, RunCall(*processor, {}, speech), 25, kRate)), 18);
  Require(processor->gain_control()->set_stream_analog_level(50));
  const SampleView second = SampleView(speech).subspan(kRate, kRate / 2);
  // Half a second is too short to win back the earlier gain of over 18 dB, so a result under 7 dB
  // shows that the level change made the virtual microphone start over.
  EXPECT_LT(-RemovedDb(second, RunCall(*processor, {}, second), 0, kRate), 7);
}

// The static curve in double precision: the gain in dB for a peak this far below full scale.
double CurveDb(double belowDb, int gainDb, int targetDb, bool limiter, int targetIndex) {
  // In the limiter's region the output is held at the target: a peak 1 dB below full scale with a
  // target of 3 gets -2 dB.
  if (limiter && belowDb < targetIndex + 0.001) return belowDb - targetDb;
  const int range = (2 * gainDb + 1) / 3;
  // For gain 12, target 3 and index 12 the range is 8 and the maximum 9. A peak 45 dB down gets
  // nearly all 9 dB, while the unlimited curve at full scale gives 9 - 8 = 1 dB.
  const int maximum = std::max((2 * (gainDb - targetIndex) + 1) / 3, 0) + targetIndex - targetDb;
  const auto knee = [](double x) { return std::log1p(std::exp(x)); };
  return maximum - range * knee(range - belowDb * 2 / 3) / knee(range);
}

TEST(DigitalGainTest, TheTableFollowsTheCurveForEveryLegalSetting) {
  agc::GainTable table;
  for (int gain = 0; gain <= 90; ++gain) {
    for (int target = 0; target <= 31; ++target) {
      const bool limiter = (gain + target) % 2 == 0;
      // Each setting is tried in two forms. Gain 12 with target 3 gives the pairs (12, 9) and (15,
      // 15).
      for (const auto& [used, index] :
           {std::pair(gain, (gain + 1) * 5 / 11 + 4), std::pair(gain + target, gain + target)}) {
        ASSERT_EQ(agc::KavrelAgc_BuildGainTable(table, used, target, limiter, index), 0);
        for (int entry = 0; entry < 32; ++entry) {
          // Entries are Q16, so 65536 is 0 dB, and neighbours lie a factor of two in power apart.
          // Entry 1 stands for full scale and entry 0 for 3 dB above it.
          ASSERT_NEAR(20 * std::log10(table[entry] / 65536.0),
                      CurveDb((entry - 1) * 3.0103, used, target, limiter, index), 0.2)
              << "gain " << used << ", target " << target << ", entry " << entry;
        }
      }
    }
  }
  EXPECT_EQ(agc::KavrelAgc_BuildGainTable(table, -2, 3, true, 4), -1);
  // The highest gain accepted with these arguments is 186; the next one is refused.
  EXPECT_EQ(agc::KavrelAgc_BuildGainTable(table, 186, 3, true, 4), 0);
  EXPECT_EQ(agc::KavrelAgc_BuildGainTable(table, 187, 3, true, 4), -1);
}

TEST(DigitalGainTest, FixedGainFollowsTheCurve) {
  for (const double belowDb : {3, 9, 15, 24, 45}) {
    // A tremolo keeps the gate open; its peaks set the gain.
    Samples tone = Tone(1000, kRate, 3 * kRate, 32767 * std::pow(10, -belowDb / 20));
    // Every 100 ms the tone switches between a quarter and its full amplitude, starting with the
    // quarter. The stretch from 2.9 s on is a loud one, so measuring from 2.92 s sees only peaks,
    // 20 ms after the step.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] /= i / (kRate / 10) % 2 == 0 ? 4 : 1;
    const Samples output = RunCall(*MakeGainControl(GainControl::kFixedDigital), {}, tone);
    EXPECT_NEAR(Figure("gain, dB", -RemovedDb(tone, output, 2.92, kRate)),
                CurveDb(belowDb, 12, 3, true, 12), 0.7);
  }
}

TEST(DigitalGainTest, NoSampleWrapsAtAnyGain) {
  // Full scale, bursting out of a whisper at every offset within the first block and beyond.
  Samples signal = WhiteNoise(1, 2 * kRate, 2);
  const Samples burst = FullScaleSquare(700, kRate, 200);
  // The bursts are 3205 samples apart. As 3205 is 20 frames of 160 plus 5, each one starts 5
  // samples later within its frame than the one before.
  for (size_t i = 1; i < 10; ++i) std::ranges::copy(burst, signal.begin() + i * (kRate / 5 + 5));
  for (int gain = 0; gain <= 90; gain += 6) {
    for (const auto mode : {GainControl::kAdaptiveDigital, GainControl::kFixedDigital}) {
      const Processor processor = MakeGainControl(mode);
      Require(processor->gain_control()->set_compression_gain_db(gain));
      Require(processor->gain_control()->set_target_level_dbfs(gain % 4 == 0 ? 0 : 31));
      Require(processor->gain_control()->enable_limiter(gain % 18 == 0));
      const Samples output = RunCall(*processor, {}, signal);
      for (size_t i = 0; i < signal.size(); ++i) {
        // A wrapped sample changes sign, which makes the product negative. Loud samples must not
        // come out as zero either, while the whisper may. The product of two 16-bit samples fits
        // an int.
        ASSERT_GE(signal[i] * output[i], std::abs(signal[i]) > 1000 ? 1 : 0)
            << gain << " dB at " << i;
      }
    }
  }
}

TEST(DigitalGainTest, MutingIsNotTakenForSpeech) {
  agc::ActivityDetector detector;
  const Samples noise = WhiteNoise(1, 160, 3000);
  for (int frame = 0; frame < 300; ++frame) agc::KavrelAgc_DetectActivity(detector, noise);
  // Falling from noise to pure zeros is a large change of level, which must not push the log ratio
  // up to the side of speech.
  for (int frame = 0; frame < 20; ++frame) agc::KavrelAgc_DetectActivity(detector, Samples(160));
  EXPECT_LT(detector.logRatioQ10, 0);
}

// Each clipped sample lowers the level from the next sample on, and its high-band partner with it,
// wherever it falls among its neighbours.
TEST(DigitalGainTest, EachClippedSampleLowersTheVirtualLevelAtOnce) {
  for (const std::vector<size_t>& loud :
       std::vector<std::vector<size_t>>{{}, {0}, {3}, {7, 8}, {9, 10, 17}, {15, 158, 159}}) {
    Samples low(160, 100);
    // The high band starts out equal to the low one and never clips, so it records the gain
    // applied at each position.
    Samples high(160, 100);
    for (const size_t i : loud) low[i] = 2000;
    const int level = agc::ApplyVirtualLevel({low, high}, agc::kVirtualLevelMax);
    EXPECT_EQ(level, agc::kVirtualLevelMax - std::ssize(loud));
    for (size_t i = 0; i < low.size(); ++i) {
      const bool clipped = std::ranges::count(loud, i) > 0;
      EXPECT_EQ(low[i], clipped ? 32767 : high[i]) << i;
      if (i > 0) {
        // The gain may fall only at a clipped sample. Index 0 has no predecessor, so a clip there
        // shows only in the returned level and the sample itself.
        EXPECT_EQ(high[i] < high[i - 1], clipped) << i;
      }
    }
  }
}

using Agc = Owned<AgcInst, &KavrelAgc_Free>;

Agc MakeAgc() {
  AgcInst* inst = nullptr;
  Require(KavrelAgc_Create(&inst));
  return Agc(inst);
}

TEST(GainLibraryTest, FramesOf20MsGiveTheSameAsFramesOf10) {
  const auto run = [](int16_t length) {
    const Agc agc = MakeAgc();
    Require(KavrelAgc_Init(agc.get(), 0, 255, kAgcModeAdaptiveAnalog, kRate));
    Samples signal = Tone(300, kRate, kRate / 2, 32000);
    int32_t level = 255;
    uint8_t warning = 0;
    // The 8000 samples divide evenly by both 160 and 320, so neither run reads past the end.
    for (size_t i = 0; i < signal.size(); i += length) {
      Require(KavrelAgc_AddMic(agc.get(), &signal[i], nullptr, length));
      // Input and output are the same buffer, so processing in place is covered as well.
      Require(KavrelAgc_Process(agc.get(), &signal[i], nullptr, length, &signal[i], nullptr, level,
                                &level, 0, &warning));
    }
    // Makes sure that clipping did lower the level; otherwise two idle runs would compare equal
    // and prove nothing.
    EXPECT_LT(level, 100);
    return std::pair(signal, level);
  };
  EXPECT_EQ(run(320), run(160));
}

TEST(GainLibraryTest, ChecksItsArguments) {
  const Agc agc = MakeAgc();
  const auto error = [&](int result) {
    return result == 0 ? 0 : KavrelAgc_GetErrorCode(agc.get());
  };
  EXPECT_EQ(error(KavrelAgc_SetConfig(agc.get(), {})), kAgcUninitializedError);
  EXPECT_EQ(KavrelAgc_Init(agc.get(), 0, 255, 4, 32000), -1);
  // A level range whose ends coincide leaves nothing to adjust and is refused.
  EXPECT_EQ(KavrelAgc_Init(agc.get(), 5, 5, kAgcModeAdaptiveAnalog, 32000), -1);
  ASSERT_EQ(KavrelAgc_Init(agc.get(), 0, 255, kAgcModeAdaptiveAnalog, 32000), 0);
  EXPECT_EQ(error(KavrelAgc_SetConfig(agc.get(), {.targetLevelDbfs = 32})), kAgcBadParameterError);
  EXPECT_EQ(error(KavrelAgc_SetConfig(agc.get(), {.limiterEnable = 2})), kAgcBadParameterError);

  Samples storage(640);
  int16_t* low = storage.data();
  int16_t* high = low + 320;
  int32_t level = 0;
  uint8_t warning = 0;
  EXPECT_EQ(KavrelAgc_AddFarend(agc.get(), low, 80), -1);
  // At 32 kHz the high band is required, so a null pointer for it fails.
  EXPECT_EQ(KavrelAgc_AddMic(agc.get(), low, nullptr, 160), -1);
  EXPECT_EQ(KavrelAgc_AddMic(agc.get(), low, high, 320), -1);
  // AddMic has just refused 320 samples per band at this rate, but Process takes them.
  EXPECT_EQ(KavrelAgc_Process(agc.get(), low, high, 320, low, high, 255, &level, 0, &warning), 0);
  // The incoming level may not exceed the maximum of 255 given to Init.
  EXPECT_EQ(KavrelAgc_Process(agc.get(), low, high, 160, low, high, 256, &level, 0, &warning), -1);
}

}  // namespace
}  // namespace kavrel::test
