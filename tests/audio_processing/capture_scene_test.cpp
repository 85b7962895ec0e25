// The floating-point stages on the benchmarks' call: rearranging them may change their rounding,
// but not what they remove, nor the voice decisions and gain levels that follow from their output.
// The recorded values come from a build against glibc's mathematics library, so this runs on Linux.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "audio_processing/figures.h"
#include "audio_processing/scene.h"
#include "signal_processing/recorded_signals.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = CallScene::kRateHz;
constexpr double kSettledSeconds = 5;

// As in the benchmark: echo cancellation, strong noise suppression and, if asked, digital gain.
Processor MakeChain(bool gainControl) {
  Processor apm = MakeProcessor(kRateHz);
  Require(apm->echo_cancellation()->Enable(true));
  Require(apm->noise_suppression()->set_level(NoiseSuppression::kHigh));
  Require(apm->noise_suppression()->Enable(true));
  Require(apm->gain_control()->set_mode(GainControl::kAdaptiveDigital));
  Require(apm->gain_control()->Enable(gainControl));
  Require(apm->voice_detection()->Enable(true));
  return apm;
}

const CallScene& Scene() {
  static const CallScene kScene;
  return kScene;
}

TEST(CaptureSceneTest, RemovesAsMuchEchoAndNoiseAsBefore) {
  const CallScene& scene = Scene();
  const Samples echoLeft = RunCall(*MakeChain(false), scene.farEnd, scene.echo);
  const Samples noiseLeft = RunCall(*MakeChain(false), scene.silence, scene.noise);
  EXPECT_GE(Figure("echo removed, dB", RemovedDb(scene.echo, echoLeft, kSettledSeconds, kRateHz)),
            53.3);
  EXPECT_GE(
      Figure("noise removed, dB", RemovedDb(scene.noise, noiseLeft, kSettledSeconds, kRateHz)),
      17.6);
}

TEST(CaptureSceneTest, KeepsItsVoiceDecisionsAndGainLevels) {
  const CallScene& scene = Scene();
  const Processor apm = MakeChain(true);
  Fingerprint decisions;
  Fingerprint levels;
  int voiced = 0;
  RunCall(*apm, scene.farEnd, scene.nearEnd, 0, [&](size_t frame) {
    if (frame == 0) return;  // Each frame's results are read before the next one is captured.
    const bool voice = apm->voice_detection()->stream_has_voice();
    voiced += voice ? 1 : 0;
    decisions.Add(voice ? 1 : 0);
    levels.Add(apm->gain_control()->stream_analog_level());
  });
  EXPECT_EQ(voiced, 31);
  EXPECT_EQ(decisions.Value(), 8773799462656134308U);
  EXPECT_EQ(levels.Value(), 13769096625351390202U);
}

}  // namespace
}  // namespace kavrel::test
