// The fixed-point components must give the very samples, levels and decisions that they gave when
// these fingerprints were taken, however they are rearranged for speed. The signals are those of
// signal_processing/recorded_signals.h, and take no floating-point stage on their way.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "audio_processing/scene.h"
#include "signal_processing/recorded_signals.h"

namespace kavrel::test {
namespace {

// The values index kNames, so both must keep the same order.
enum class Component {
  kAnalogGain,
  kDigitalGain,
  kFixedGain,
  kHighPassFilter,
  kVoiceDetection,
  kMobileEchoControl,
};

constexpr std::array kNames{"kAnalogGain",     "kDigitalGain",    "kFixedGain",
                            "kHighPassFilter", "kVoiceDetection", "kMobileEchoControl"};

// One expected result: a component run alone at one rate.
struct Recorded {
  Component component;
  int rateHz;
  uint64_t fingerprint;  ///< Of all three signals, in turn.
};

// Mobile echo control has no row for 32 kHz because it refuses that rate. Keep the 17 in step with
// the rows: a larger number would add zeroed entries with a rate of 0.
constexpr std::array<Recorded, 17> kRecorded{{
    {Component::kAnalogGain, 8000, 0x50DBEB476345EB5F},
    {Component::kAnalogGain, 16000, 0x57CC9BE9BB7172AA},
    {Component::kAnalogGain, 32000, 0x760B492001798FD7},
    {Component::kDigitalGain, 8000, 0x693E75418082F429},
    {Component::kDigitalGain, 16000, 0xA0B4DB2711EF82D9},
    {Component::kDigitalGain, 32000, 0x3F2E798A32C1CE70},
    {Component::kFixedGain, 8000, 0xA604D0782AEE0BB4},
    {Component::kFixedGain, 16000, 0x6658300C3A5AECB2},
    {Component::kFixedGain, 32000, 0x7A284B49F2CFC46E},
    {Component::kHighPassFilter, 8000, 0x6E94BE8EACA4EC09},
    {Component::kHighPassFilter, 16000, 0x1B9C6B77C570273E},
    {Component::kHighPassFilter, 32000, 0x9FA0ED8BCB04FBF8},
    {Component::kVoiceDetection, 8000, 0xD55752E3738245A2},
    {Component::kVoiceDetection, 16000, 0xCA71E955B8E769F6},
    {Component::kVoiceDetection, 32000, 0x66A7D2FA0227F6DE},
    {Component::kMobileEchoControl, 8000, 0x28B4268CFF4984D8},
    {Component::kMobileEchoControl, 16000, 0xE5A30F3765F5E604},
}};

// Writes the value as the table spells it, so a failure shows a number that can be compared with
// its row directly. The text needs 19 characters with its terminator.
std::string Hex(uint64_t value) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "0x%016llX", static_cast<unsigned long long>(value));
  return text.data();
}

// Treats the recorded signals as 16 kHz: they are halved for 8 kHz, doubled for 32 kHz and copied
// unchanged for any other rate.
Samples AtRate(SampleView signal, int rateHz) {
  if (rateHz == 8000) return Halved(signal);
  if (rateHz == 32000) return Stretched(signal, 2);
  return {signal.begin(), signal.end()};
}

// Enables one component and leaves the others off, so a changed fingerprint points to a single
// culprit.
Processor MakeComponent(Component component, int rateHz) {
  Processor apm = MakeProcessor(rateHz);
  GainControl& gain = *apm->gain_control();
  switch (component) {
    case Component::kAnalogGain:
      Require(gain.set_mode(GainControl::kAdaptiveAnalog));
      Require(gain.Enable(true));
      break;
    case Component::kDigitalGain:
      Require(gain.set_mode(GainControl::kAdaptiveDigital));
      Require(gain.Enable(true));
      break;
    case Component::kFixedGain:
      Require(gain.set_mode(GainControl::kFixedDigital));
      Require(gain.set_compression_gain_db(20));
      Require(gain.Enable(true));
      break;
    case Component::kHighPassFilter: Require(apm->high_pass_filter()->Enable(true)); break;
    case Component::kVoiceDetection: Require(apm->voice_detection()->Enable(true)); break;
    case Component::kMobileEchoControl: Require(apm->mobile_echo_control()->Enable(true)); break;
  }
  return apm;
}

// The near end hears the far end's echo, 5 ms late and 12 dB down, over its own signal.
Samples Near(SampleView farEnd, SampleView own, int rateHz) {
  // 5 ms in samples: 40 at 8 kHz, 80 at 16 kHz.
  const auto delay = static_cast<size_t>(rateHz / 200);
  Samples near(own.size());
  for (size_t i = 0; i < near.size(); ++i) {
    // Integer division by 4 gives the 12 dB without floating point. The far end must be at least
    // as long as the own signal, or this would read past its end.
    const int echo = i < delay ? 0 : farEnd[i - delay] / 4;
    near[i] = static_cast<int16_t>(std::clamp(echo + own[i] / 8, -32768, 32767));
  }
  return near;
}

// Each frame's output, recommended level and voice decision, with the level fed back as a
// microphone would take it.
uint64_t Fingerprinted(Component component, int rateHz) {
  const auto signals = RecordedSignals();
  // The first signal is the far end throughout, even when it is also the near end's own.
  const Samples farEnd = AtRate(signals[0].samples, rateHz);
  // Whole frames only; a remainder shorter than 10 ms is not played.
  const auto frames = farEnd.size() / static_cast<size_t>(rateHz / 100);
  Fingerprint fingerprint;
  for (const RecordedSignal& signal : signals) {
    // Each signal starts with a new processor and a level of 128, while the one fingerprint runs
    // on across them. Their order therefore matters, but no state passes from one to the next.
    const Processor apm = MakeComponent(component, rateHz);
    const Samples own = AtRate(signal.samples, rateHz);
    const Samples near =
        component == Component::kMobileEchoControl ? Near(farEnd, own, rateHz) : own;
    int level = 128;
    for (size_t i = 0; i < frames; ++i) {
      AudioFrame render = FrameOf(farEnd, rateHz, i);
      // Render goes first, so that the echo canceller knows the far end before its echo arrives.
      // The delay and level are set anew for each frame, as a capture pass may demand them.
      Require(apm->AnalyzeReverseStream(&render));
      Require(apm->set_stream_delay_ms(20));
      Require(apm->gain_control()->set_stream_analog_level(level));
      AudioFrame capture = FrameOf(near, rateHz, i);
      Require(apm->ProcessStream(&capture));
      // Feeding the level back makes the run a closed loop: a single different recommendation also
      // alters the input of the frames that follow.
      level = apm->gain_control()->stream_analog_level();
      fingerprint.Add(capture.Samples());
      fingerprint.Add(level);
      // The decision and the saturation flag are added for each component, whether or not it
      // produces them, which keeps the sequence of values alike for them all.
      fingerprint.Add(apm->voice_detection()->stream_has_voice() ? 1 : 0);
      fingerprint.Add(apm->gain_control()->stream_is_saturated() ? 1 : 0);
    }
  }
  return fingerprint.Value();
}

TEST(RecordedOutputsTest, FixedPointComponentsKeepTheirOutputs) {
  for (const Recorded& recorded : kRecorded) {
    // A mismatch does not stop the loop, so one run reports each row that changed, with the start
    // of its table entry.
    EXPECT_EQ(Hex(Fingerprinted(recorded.component, recorded.rateHz)), Hex(recorded.fingerprint))
        << "{Component::" << kNames[static_cast<size_t>(recorded.component)] << ", "
        << recorded.rateHz;
  }
}

}  // namespace
}  // namespace kavrel::test
