// The capture path against SpeexDSP's, on one 16 kHz call. An iteration is one 10 ms frame.
#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include "audio_processing/scene.h"
#include "support/allocation_counter.h"

namespace kavrel {
namespace {

using test::Require;
using test::Samples;
using test::SampleView;

constexpr int kRate = 16000;
constexpr int kFrameSamples = kRate / 100;
constexpr int kSeconds = 20;
constexpr int kReportedDelayMs = 0;  // SpeexDSP has no way to be told of one.
constexpr int kEchoDelayMs = 15;

struct Scene {
  Samples farEnd = test::Speech(kRate, kSeconds);
  Samples echo = test::Echo(farEnd, kRate, kEchoDelayMs);
  Samples noise = test::WhiteNoise(1, farEnd.size(), 100);
  Samples silence = Samples(farEnd.size());
  Samples nearEnd = test::Mixed(echo, noise);
};

class OrvaneChain {
 public:
  explicit OrvaneChain(bool gainControl) {
    Require(_apm->echo_cancellation()->Enable(true));
    Require(_apm->noise_suppression()->set_level(NoiseSuppression::kHigh));
    Require(_apm->noise_suppression()->Enable(true));
    Require(_apm->gain_control()->set_mode(GainControl::kAdaptiveDigital));
    Require(_apm->gain_control()->Enable(gainControl));
  }

  void Process(const int16_t* farEnd, const int16_t* nearEnd, int16_t* out) {
    _frame.UpdateFrame(0, 0, farEnd, kFrameSamples, kRate, kNormalSpeech, kVadUnknown);
    Require(_apm->AnalyzeReverseStream(&_frame));
    _frame.UpdateFrame(0, 0, nearEnd, kFrameSamples, kRate, kNormalSpeech, kVadUnknown);
    _apm->set_stream_delay_ms(kReportedDelayMs);
    Require(_apm->ProcessStream(&_frame));
    std::ranges::copy(_frame.Samples(), out);
  }

 private:
  test::Processor _apm = test::MakeProcessor(kRate);
  AudioFrame _frame;
};

class SpeexChain {
 public:
  explicit SpeexChain(bool gainControl) {
    int rate = kRate;
    int enabled = gainControl ? 1 : 0;
    speex_echo_ctl(_canceller.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    speex_preprocess_ctl(_preprocessor.get(), SPEEX_PREPROCESS_SET_ECHO_STATE, _canceller.get());
    speex_preprocess_ctl(_preprocessor.get(), SPEEX_PREPROCESS_SET_AGC, &enabled);
  }

  void Process(const int16_t* farEnd, const int16_t* nearEnd, int16_t* out) {
    speex_echo_cancellation(_canceller.get(), nearEnd, farEnd, out);
    speex_preprocess_run(_preprocessor.get(), out);
  }

 private:
  Owned<SpeexEchoState, &speex_echo_state_destroy> _canceller{
      speex_echo_state_init(kFrameSamples, 768)};
  Owned<SpeexPreprocessState, &speex_preprocess_state_destroy> _preprocessor{
      speex_preprocess_state_init(kFrameSamples, kRate)};
};

// After the first 5 s, and without the gain control, which would blur the figure.
template <typename Chain>
double RemovedDb(SampleView farEnd, SampleView nearEnd) {
  Chain chain(false);
  Samples output(nearEnd.size());
  for (size_t i = 0; i < output.size(); i += kFrameSamples)
    chain.Process(&farEnd[i], &nearEnd[i], &output[i]);
  return test::RemovedDb(nearEnd, output, 5, kRate);
}

template <typename Chain>
void EchoNoiseGain(benchmark::State& state) {
  static const Scene kScene;
  static const double kEchoDb = RemovedDb<Chain>(kScene.farEnd, kScene.echo);
  static const double kNoiseDb = RemovedDb<Chain>(kScene.silence, kScene.noise);

  Chain chain(true);
  std::array<int16_t, kFrameSamples> output{};
  size_t position = 0;
  const uint64_t allocationsBefore = test::ThreadAllocations();
  for ([[maybe_unused]] auto _ : state) {
    chain.Process(&kScene.farEnd[position], &kScene.nearEnd[position], output.data());
    benchmark::DoNotOptimize(output);
    position = (position + kFrameSamples) % kScene.farEnd.size();
  }
  const uint64_t allocations = test::ThreadAllocations() - allocationsBefore;
  state.counters["new_calls"] = static_cast<double>(allocations);
  state.counters["echo_removed_dB"] = kEchoDb;
  state.counters["noise_removed_dB"] = kNoiseDb;
}
BENCHMARK(EchoNoiseGain<OrvaneChain>)->Name("EchoNoiseGain/orvane");
BENCHMARK(EchoNoiseGain<SpeexChain>)->Name("EchoNoiseGain/speexdsp");

// Long enough for every decaying average to reach the range of denormal numbers.
void EchoNoiseGainInSilence(benchmark::State& state) {
  OrvaneChain chain(true);
  const Samples speech = test::Speech(kRate, 2);
  const std::array<int16_t, kFrameSamples> silence{};
  std::array<int16_t, kFrameSamples> output{};
  for (size_t i = 0; i < speech.size(); i += kFrameSamples)
    chain.Process(&speech[i], &speech[i], output.data());
  for ([[maybe_unused]] auto _ : state)
    chain.Process(silence.data(), silence.data(), output.data());
}
BENCHMARK(EchoNoiseGainInSilence)->Name("EchoNoiseGainInSilence/orvane");

}  // namespace
}  // namespace kavrel
