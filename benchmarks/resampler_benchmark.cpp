// The Resampler against SpeexDSP at its VoIP quality. One iteration converts one second of speech
// in 10 ms frames.
#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <array>

#include "platform/owned.h"
#include "signal_processing/resampler.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

constexpr int kMaxFrameSamples = 480;

template <typename Convert>
void Measure(benchmark::State& state, int inHz, Convert convert) {
  const Samples speech = Speech(inHz, 1);
  const int frame = inHz / 100;
  std::array<int16_t, kMaxFrameSamples> out;
  for (auto _ : state) {
    for (size_t i = 0; i < speech.size(); i += frame) {
      convert(&speech[i], frame, out.data());
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::ssize(speech));
}

template <int InHz, int OutHz>
void Orvane(benchmark::State& state) {
  Resampler resampler(InHz, OutHz, kResamplerMono);
  Measure(state, InHz, [&](const int16_t* in, int length, int16_t* out) {
    int written = 0;
    static_cast<void>(resampler.Push(in, length, out, kMaxFrameSamples, written));  // Frames suit.
  });
}

template <int InHz, int OutHz>
void Speexdsp(benchmark::State& state) {
  const Owned<SpeexResamplerState, &speex_resampler_destroy> resampler(
      speex_resampler_init(1, InHz, OutHz, SPEEX_RESAMPLER_QUALITY_VOIP, nullptr));
  Measure(state, InHz, [&](const int16_t* in, spx_uint32_t length, int16_t* out) {
    spx_uint32_t room = kMaxFrameSamples;
    speex_resampler_process_int(resampler.get(), 0, in, &length, out, &room);
  });
}

BENCHMARK(Orvane<48000, 16000>)->Name("Resample48To16/orvane")->Unit(benchmark::kMicrosecond);
BENCHMARK(Speexdsp<48000, 16000>)->Name("Resample48To16/speexdsp")->Unit(benchmark::kMicrosecond);
BENCHMARK(Orvane<16000, 48000>)->Name("Resample16To48/orvane")->Unit(benchmark::kMicrosecond);
BENCHMARK(Speexdsp<16000, 48000>)->Name("Resample16To48/speexdsp")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavrel::test
