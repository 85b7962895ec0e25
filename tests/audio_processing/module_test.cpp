/*
 * Drives the audio processing module through its public interface, mostly with the helpers of
 * scene.h: a test makes a processor, changes settings, passes 10 ms frames through it and compares
 * samples, result codes or reported settings. Require throws on an unexpected error, while calls
 * whose refusal is under test have their codes compared or discarded. The groups cover formats and
 * settings, the values due before a capture pass, the high-pass filter and the voice detector. The
 * last two tests send harsh signals, first from three threads at once and then under a watch on
 * the floating-point flags.
 */
#include <gmock/gmock.h>

#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio_processing/scene.h"

namespace kavrel::test {
namespace {

using testing::AnyOf;
using testing::ElementsAre;
using Apm = AudioProcessing;

// Returns the result code instead of throwing, so that callers can expect a refusal. The 640 zeros
// suffice for the largest frame used here, 32 kHz stereo: 320 samples for each of 2 channels.
int CaptureSilence(Apm& apm) {
  AudioFrame frame = FrameOf(Samples(640), apm.sample_rate_hz(), 0, apm.num_input_channels());
  return apm.ProcessStream(&frame);
}

// The same noise serves first as mono and then as interleaved stereo, and must come back bit for
// bit each time.
TEST(AudioProcessingTest, WithEverythingOffOnlyMixesDown) {
  for (const int rateHz : {8000, 16000}) {
    const Processor apm = MakeProcessor(rateHz);
    const Samples noise = WhiteNoise(1, rateHz, 20000);
    EXPECT_EQ(RunCall(*apm, noise, noise), noise);
    Require(apm->set_num_channels(2, 2));
    EXPECT_EQ(RunCall(*apm, noise, noise), noise);
    Require(apm->set_num_channels(2, 1));
    // The mean of -3 and -4 is -3.5, and -4 is expected: the mix-down rounds towards minus
    // infinity, where a division that truncates would give -3.
    EXPECT_EQ(RunCall(*apm, {}, Interleaved(Samples(160, -3), Samples(160, -4))), Samples(160, -4));
  }
  // Splitting and merging the bands changes the phase only.
  for (const double toneHz : {1000, 12000}) {
    // At 32 kHz one tone falls in the lower band and the other in the upper. The first 0.1 s is
    // skipped because the band filters start from silence; after that the amplitude may be off by
    // 0.1 percent.
    const Samples output = RunCall(*MakeProcessor(32000), {}, Tone(toneHz, 32000, 6400, 10000));
    EXPECT_NEAR(ToneAmplitude(From(output, 0.1, 32000), toneHz, 32000), 10000, 10);
  }
}

// Both directions must refuse a bad frame with the code for its particular fault.
TEST(AudioProcessingTest, RefusesFramesInAnotherFormat) {
  const Processor apm = MakeProcessor(8000);
  const Samples samples(320);
  // At 16 kHz a frame holds 160 samples instead of 80, so this one has the wrong length too. The
  // code expected below shows that the rate is judged before the length.
  AudioFrame wrongRate = FrameOf(samples, 16000);
  AudioFrame stereo = FrameOf(samples, 8000, 0, 2);
  AudioFrame tooShort = FrameOf(samples, 8000);
  // Leaves 79 samples where 8 kHz needs 80, with the rate and channel count still right.
  --tooShort._payloadDataLengthInSamples;
  for (const auto pass : {&Apm::ProcessStream, &Apm::AnalyzeReverseStream}) {
    EXPECT_EQ((*apm.*pass)(nullptr), Apm::kNullPointerError);
    EXPECT_EQ((*apm.*pass)(&wrongRate), Apm::kBadSampleRateError);
    EXPECT_EQ((*apm.*pass)(&stereo), Apm::kBadNumberChannelsError);
    EXPECT_EQ((*apm.*pass)(&tooShort), Apm::kBadDataLengthError);
  }
}

TEST(AudioProcessingTest, RefusedSettingsLeaveTheDefaults) {
  const Processor apm(Apm::Create(0));
  EchoCancellation& echo = *apm->echo_cancellation();
  GainControl& gain = *apm->gain_control();
  VoiceDetection& voice = *apm->voice_detection();
  // Numeric values mostly sit one step outside their range, such as 7999 and 96001 Hz, so a limit
  // that moves by one is noticed. The limits 10 and 5 are refused for being in the wrong order.
  const std::vector<int> results = {
      apm->set_sample_rate_hz(48000),
      apm->set_num_channels(1, 2),
      apm->set_num_channels(3, 1),
      apm->set_num_reverse_channels(0),
      echo.set_device_sample_rate_hz(7999),
      echo.set_device_sample_rate_hz(96001),
      echo.set_suppression_level(EchoCancellation::SuppressionLevel{3}),
      apm->mobile_echo_control()->set_routing_mode(MobileEchoControl::RoutingMode{5}),
      gain.set_mode(GainControl::Mode{3}),
      gain.set_target_level_dbfs(32),
      gain.set_compression_gain_db(91),
      gain.set_analog_level_limits(10, 5),
      gain.set_analog_level_limits(0, 65536),
      apm->noise_suppression()->set_level(NoiseSuppression::Level{-1}),
      voice.set_likelihood(VoiceDetection::Likelihood{4}),
      voice.set_frame_size_ms(15),
  };
  EXPECT_THAT(results, testing::Each(Apm::kBadParameterError));
  // A setter must check before it stores. Had a refused call left its value behind, one of these
  // would differ from the default; the order matches the expected list below.
  const std::vector<int> settings = {apm->sample_rate_hz(),
                                     apm->num_output_channels(),
                                     echo.device_sample_rate_hz(),
                                     echo.suppression_level(),
                                     apm->mobile_echo_control()->routing_mode(),
                                     gain.mode(),
                                     gain.target_level_dbfs(),
                                     gain.compression_gain_db(),
                                     gain.analog_level_maximum(),
                                     apm->noise_suppression()->level(),
                                     voice.likelihood(),
                                     voice.frame_size_ms()};
  EXPECT_THAT(settings, ElementsAre(16000, 1, 48000, 1, 3, 0, 3, 9, 255, 1, 1, 10));

  EchoCancellation::Metrics metrics;
  EXPECT_EQ(echo.GetMetrics(&metrics), Apm::kNotEnabledError);
  EXPECT_EQ(apm->level_estimator()->Enable(false), Apm::kUnsupportedComponentError);
  // The two echo cancellers exclude each other. Whichever is enabled first blocks the other until
  // it is disabled, so both orders are tried.
  Require(echo.Enable(true));
  EXPECT_EQ(apm->mobile_echo_control()->Enable(true), Apm::kBadParameterError);
  Require(echo.Enable(false));
  Require(apm->mobile_echo_control()->Enable(true));
  EXPECT_EQ(echo.Enable(true), Apm::kBadParameterError);
}

// Echo cancellation needs a delay, drift compensation a drift and the gain control a microphone
// level before a capture pass. A successful pass uses them up, so they must be set again for the
// next.
TEST(AudioProcessingTest, EachCapturePassNeedsItsStreamValuesEvenIfRefused) {
  const Processor apm = MakeProcessor(16000);
  Require(apm->echo_cancellation()->enable_drift_compensation(true));
  Require(apm->echo_cancellation()->Enable(true));
  Require(apm->gain_control()->set_analog_level_limits(100, 200));
  Require(apm->gain_control()->Enable(true));
  EXPECT_EQ(apm->set_stream_delay_ms(700), Apm::kBadStreamParameterWarning);

  // Pass 0 sets all three values and must succeed. Pass 1 leaves out the one numbered by omitted,
  // and must fail although pass 0 had set it; -1 leaves out none.
  for (const int omitted : {-1, 0, 1, 2}) {
    for (int pass = 0; pass < 2; ++pass) {
      const int skip = pass == 0 ? -1 : omitted;
      // The delay and the level are refused, yet count as set.
      if (skip != 0) static_cast<void>(apm->set_stream_delay_ms(-1));
      if (skip != 1) Require(apm->echo_cancellation()->set_stream_drift_samples(0));
      if (skip != 2) static_cast<void>(apm->gain_control()->set_stream_analog_level(300));
      EXPECT_EQ(CaptureSilence(*apm), skip < 0 ? Apm::kNoError : Apm::kStreamParameterNotSetError);
    }
  }
  // The 700 ms was cut to 500, and the refused -1 did not replace it. Likewise 300 lies above the
  // upper limit of 200, so the level still reads 150, midway between the limits.
  EXPECT_EQ(apm->stream_delay_ms(), 500);
  EXPECT_EQ(apm->gain_control()->stream_analog_level(), 150);
}

// The echo canceller lacks its delay, so the pass fails. The caller must then find its 320
// interleaved samples untouched, not half converted to mono.
TEST(AudioProcessingTest, AFailedDownMixLeavesTheFrameInStereo) {
  const Processor apm = MakeProcessor(16000);
  Require(apm->set_num_channels(2, 1));
  Require(apm->echo_cancellation()->Enable(true));
  const Samples stereo = WhiteNoise(1, 320, 1000);
  AudioFrame frame = FrameOf(stereo, 16000, 0, 2);
  EXPECT_EQ(apm->ProcessStream(&frame), Apm::kStreamParameterNotSetError);
  EXPECT_THAT(stereo, testing::ElementsAreArray(frame.Samples()));
}

TEST(AudioProcessingTest, ARateThatMobileEchoControlRefusesStillReachesTheOthers) {
  const auto make = [](int rateHz) {
    Processor apm = MakeProcessor(rateHz);
    Require(apm->gain_control()->set_mode(GainControl::kFixedDigital));
    Require(apm->gain_control()->Enable(true));
    Require(apm->noise_suppression()->Enable(true));
    return apm;
  };
  const Processor apm = make(8000);
  Require(apm->mobile_echo_control()->Enable(true));
  // The error comes from mobile echo control, yet the module itself moves to 32 kHz. The next
  // change of format reports the same error again.
  EXPECT_EQ(apm->set_sample_rate_hz(32000), Apm::kBadSampleRateError);
  EXPECT_EQ(apm->set_num_channels(2, 2), Apm::kBadSampleRateError);
  // Without a delay the pass could fail for the missing value instead of the rate.
  Require(apm->set_stream_delay_ms(0));
  EXPECT_EQ(CaptureSilence(*apm), Apm::kBadSampleRateError);
  AudioFrame render = FrameOf(Samples(320), 32000);
  EXPECT_EQ(apm->AnalyzeReverseStream(&render), Apm::kBadSampleRateError);

  EXPECT_EQ(apm->set_num_channels(1, 1), Apm::kBadSampleRateError);
  Require(apm->mobile_echo_control()->Enable(false));
  const Samples noise = WhiteNoise(1, 6400, 1000);
  // Equality with a processor that was made at 32 kHz shows that gain control and noise
  // suppression were set up for the new rate, and that the refused frames left no trace in them.
  EXPECT_EQ(RunCall(*apm, {}, noise), RunCall(*make(32000), {}, noise));
  // A failed Enable must not leave the component marked as enabled.
  EXPECT_EQ(apm->mobile_echo_control()->Enable(true), Apm::kBadSampleRateError);
  EXPECT_FALSE(apm->mobile_echo_control()->is_enabled());
}

TEST(AudioProcessingTest, VersionNeedsRoomForItsTerminator) {
  const std::string expected =
      "AudioProcessing 1.0.0\nAEC 2.5.0\nAECM 1.2.0\nAGC 1.7.0\nNS 2.2.0\nVAD 1.2.0";
  const Processor apm = MakeProcessor(16000);
  for (const uint32_t spare : {0, 1}) {
    // Two leading bytes stand for text already written by the caller. The version text has 71
    // characters, so with spare 0 the 71 bytes that remain lack room for the terminator, and with
    // spare 1 they just suffice.
    std::vector<char> buffer(2 + expected.size() + spare, 'x');
    uint32_t position = 2;
    uint32_t remaining = buffer.size() - position;
    EXPECT_EQ(apm->Version(buffer.data(), remaining, position),
              spare ? Apm::kNoError : Apm::kBadParameterError);
    // When room runs out, the line that does not fit is dropped whole: the first 61 characters, up
    // to the last line break, remain and are terminated.
    EXPECT_EQ(buffer.data(),
              "xx" + expected.substr(0, spare ? expected.size() : expected.rfind('\n')));
    // Position advances by what remaining loses, so a caller can go on appending at the
    // terminator.
    EXPECT_EQ(position + remaining, buffer.size());
    EXPECT_EQ(buffer[position], '\0');
  }
}

Samples HighPassed(SampleView signal, int rateHz) {
  const Processor apm = MakeProcessor(rateHz);
  Require(apm->high_pass_filter()->Enable(true));
  return RunCall(*apm, {}, signal);
}

TEST(HighPassFilterTest, RemovesAnOffset) {
  const Samples narrow = HighPassed(Samples(800, 1000), 8000);
  EXPECT_THAT(Samples(narrow.begin(), narrow.begin() + 3), ElementsAre(927, 840, 756));
  // The fixed-point filter must decay to exactly zero, not stick at a small remainder.
  EXPECT_THAT(Samples(narrow.begin() + 162, narrow.end()), testing::Each(0));
  const Samples wide = HighPassed(Samples(160, 1000), 16000);
  EXPECT_THAT(Samples(wide.begin(), wide.begin() + 3), ElementsAre(979, 934, 889));
}

TEST(HighPassFilterTest, ClippedInputSaturatesInsteadOfWrapping) {
  for (const int rateHz : {8000, 16000}) {
    const Samples square = FullScaleSquare(100, rateHz, rateHz / 5);
    const Samples loud = HighPassed(square, rateHz);
    // A cut of 12.0412 dB is a factor of 4, which gives the filter headroom. Its output times 4
    // shows what the loud run should give; a wrapped sample would miss by far more than 8, which
    // leaves room for rounding errors enlarged by the scaling.
    const Samples quarter = HighPassed(Scaled(square, -12.0412), rateHz);
    for (size_t i = 0; i < loud.size(); ++i) ASSERT_NEAR(loud[i], ToSample(4 * quarter[i]), 8) << i;
  }
}

TEST(VoiceDetectionTest, DecidesOncePerFrameSizeUnlessTheCallerDoes) {
  constexpr int kRate = 32000;
  Samples signal = Speech(kRate, 3, Talker::kReader);
  // Adds a second of zeros after the 3 s of speech, so that the last decision has to be negative.
  signal.resize(4 * kRate);
  for (const int sizeMs : {10, 20, 30}) {
    const Processor apm = MakeProcessor(kRate);
    VoiceDetection& voice = *apm->voice_detection();
    Require(apm->set_num_channels(2, 2));
    Require(voice.set_frame_size_ms(sizeMs));
    Require(voice.Enable(true));
    int voiced = 0;
    bool last = false;
    // The speech is in the second channel alone, so a detector that heard just the first would
    // find none. The callback runs before each capture and sees the decision of the frames done so
    // far: with 30 ms it may change at 3, 6, 9 and so on.
    RunCall(*apm, {}, Interleaved(Samples(signal.size()), signal), 0, [&](size_t framesDone) {
      EXPECT_TRUE(framesDone % (sizeMs / 10) == 0 || voice.stream_has_voice() == last);
      last = voice.stream_has_voice();
      voiced += last ? 1 : 0;
    });
    EXPECT_GT(voiced, 150);
    EXPECT_FALSE(voice.stream_has_voice());

    // A decision set by the caller holds for the next pass, even over silence. After that, one
    // full frame size of silence is enough for the detector to decide again, wherever its own
    // count stood.
    Require(voice.set_stream_has_voice(true));
    Require(CaptureSilence(*apm));
    EXPECT_TRUE(voice.stream_has_voice());
    for (int ms = 0; ms < sizeMs; ms += 10) Require(CaptureSilence(*apm));
    EXPECT_FALSE(voice.stream_has_voice());
  }
}

// Makes one random change, from a seeded generator so that the sequence repeats. Results are
// discarded because a refusal, for example by the other echo canceller, is expected.
void ChangeASetting(Apm& apm, Random& random) {
  const bool on = random.Chance(0.7);
  EchoCancellation::Metrics metrics;
  // A change that the other settings refuse is as good a test as any.
  switch (random.Between(0, 11)) {
    // Gives 8000, 16000 or 32000 Hz.
    case 0: static_cast<void>(apm.set_sample_rate_hz(8000 << random.Between(0, 2))); break;
    case 1:
      static_cast<void>(apm.set_num_channels(random.Between(1, 2), random.Between(1, 2)));
      break;
    case 2: static_cast<void>(apm.set_num_reverse_channels(random.Between(1, 2))); break;
    case 3: static_cast<void>(apm.echo_cancellation()->Enable(random.Chance(0.5))); break;
    case 4: static_cast<void>(apm.mobile_echo_control()->Enable(random.Chance(0.5))); break;
    case 5: static_cast<void>(apm.gain_control()->Enable(on)); break;
    case 6:
      static_cast<void>(apm.gain_control()->set_mode(GainControl::Mode{random.Between(0, 2)}));
      break;
    case 7:
      static_cast<void>(apm.gain_control()->set_compression_gain_db(random.Between(0, 90)));
      break;
    case 8: static_cast<void>(apm.noise_suppression()->Enable(on)); break;
    case 9: static_cast<void>(apm.voice_detection()->Enable(on)); break;
    case 10: static_cast<void>(apm.high_pass_filter()->Enable(on)); break;
    default:
      static_cast<void>(apm.echo_cancellation()->enable_metrics(on));
      static_cast<void>(apm.echo_cancellation()->GetMetrics(&metrics));
  }
}

// Silence, full scale and loud noise, a second of each, the same at both ends.
AudioFrame HostileFrame(int index, int rateHz, int channels) {
  // Built once, on first use; C++ makes that initialisation safe when two threads arrive together.
  // The 6400 samples hold ten frames of the largest format, 320 samples by 2 channels.
  static const std::array<Samples, 3> kSignals = {Samples(6400), FullScaleSquare(100, 16000, 6400),
                                                  WhiteNoise(1, 6400, 30000)};
  // Frame 250, for example, takes signal 250 / 100 % 3 = 2, the noise, at position 0.
  return FrameOf(kSignals[index / 100 % 3], rateHz, index % 10, channels);
}

TEST(AudioProcessingTest, CaptureRenderAndSettingsMayComeFromThreeThreads) {
  constexpr int kFrames = 4000;
  const Processor apm = MakeProcessor(16000);
  // A condition variable, not an atomic wait: MinGW's runtime builds that on a notify which does
  // not take the lock that the waiter checks under, so a last notification can be lost.
  std::mutex mutex;
  std::condition_variable advanced;
  int captured = 0;
  // A frame can be overtaken by a new format, and its stream values by an initialisation.
  const auto acceptable = AnyOf(Apm::kNoError, Apm::kBadSampleRateError,
                                Apm::kBadNumberChannelsError, Apm::kStreamParameterNotSetError);
  // Starts a thread that acts on frames 0, stride, 2 * stride and so on, each once that many
  // frames have been captured. Stride and action are copied, since they are parameters that end
  // when follow returns; the rest is shared by reference and outlives the thread.
  const auto follow = [&](int stride, const std::function<void(int)>& action) {
    return std::jthread([&, stride, action] {
      for (int i = 0; i < kFrames; i += stride) {
        std::unique_lock lock(mutex);
        // The time limit turns a stalled capture loop into a failure instead of a hang.
        if (!advanced.wait_for(lock, std::chrono::seconds(60), [&] { return captured >= i; })) {
          ADD_FAILURE() << "frame " << i << " was never captured";
          return;
        }
        // The lock guards the count alone. Holding it during the action would keep the threads
        // from meeting inside the module, which is the point of the test.
        lock.unlock();
        action(i);
      }
    });
  };
  Random random(1);
  // These threads are declared after what they use, so their destructors join them before the
  // processor, the mutex or the generator goes away.
  const std::jthread settings = follow(20, [&](int) { ChangeASetting(*apm, random); });
  const std::jthread render = follow(1, [&](int i) {
    AudioFrame frame = HostileFrame(i, apm->sample_rate_hz(), apm->num_reverse_channels());
    EXPECT_THAT(apm->AnalyzeReverseStream(&frame), acceptable);
  });
  for (int i = 0; i < kFrames; ++i) {
    AudioFrame frame = HostileFrame(i, apm->sample_rate_hz(), apm->num_input_channels());
    // A delay past 500 ms is clamped, and amid the changes a level may be refused: both are
    // part of the test.
    static_cast<void>(apm->set_stream_delay_ms(i / 500 * 70));
    static_cast<void>(
        apm->gain_control()->set_stream_analog_level(apm->gain_control()->stream_analog_level()));
    EXPECT_THAT(apm->ProcessStream(&frame), acceptable);
    {
      // Counting under the lock means that a follower cannot check the old count and then miss the
      // notification.
      const std::lock_guard lock(mutex);
      ++captured;
    }
    advanced.notify_all();
  }
}

TEST(AudioProcessingTest, HostileSignalsCauseNoInvalidArithmetic) {
  for (const int rateHz : {8000, 16000, 32000}) {
    // Mobile echo control refuses 32 kHz, so there both entries are false and the full echo
    // canceller runs twice.
    for (const bool mobile : {false, rateHz < 32000}) {
      const Processor apm = MakeProcessor(rateHz);
      Require(mobile ? apm->mobile_echo_control()->Enable(true)
                     : apm->echo_cancellation()->Enable(true));
      Require(apm->noise_suppression()->Enable(true));
      Require(apm->gain_control()->set_mode(GainControl::kAdaptiveDigital));
      Require(apm->gain_control()->Enable(true));
      // The flags stay raised until cleared, so one check after 600 frames, two rounds of the
      // three signals, covers them all. Clearing here leaves out whatever the setup raised.
      std::feclearexcept(FE_ALL_EXCEPT);
      for (int i = 0; i < 600; ++i) {
        AudioFrame frame = HostileFrame(i, rateHz, 1);
        Require(apm->AnalyzeReverseStream(&frame));
        Require(apm->set_stream_delay_ms(0));
        Require(apm->ProcessStream(&frame));
      }
      EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_OVERFLOW)) << rateHz << " Hz";
    }
  }
}

}  // namespace
}  // namespace kavrel::test
