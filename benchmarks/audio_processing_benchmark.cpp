// The capture path against SpeexDSP's, on one 16 kHz call. An iteration is one 10 ms frame.
#include <benchmark/benchmark.h>

#include "echo_scene.h"
#include "support/allocation_counter.h"

namespace kavrel {
namespace {

using test::Samples;
using test::SampleView;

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
