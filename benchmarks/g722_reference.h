// spandsp's G.722 at 64 kbit/s: the yardstick that the codec benchmarks stand beside.
#pragma once

#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/owned.h"
#include "support/signals.h"

namespace kavrel::test {

/// Each iteration encodes and decodes the next frame of `frameSamples` of `speech` (16 kHz),
/// starting again at the first when all are done.
inline void G722RoundTrip(benchmark::State& state, SampleView speech, size_t frameSamples) {
  const Owned<g722_encode_state_t, &g722_encode_free> encoder(g722_encode_init(nullptr, 64000, 0));
  const Owned<g722_decode_state_t, &g722_decode_free> decoder(g722_decode_init(nullptr, 64000, 0));
  std::vector<uint8_t> codes(frameSamples / 2);
  std::vector<int16_t> out(frameSamples);
  const size_t frames = speech.size() / frameSamples;
  size_t frame = 0;
  for (auto _ : state) {
    const int length =
        g722_encode(encoder.get(), codes.data(), &speech[frame++ % frames * frameSamples],
                    static_cast<int>(frameSamples));
    benchmark::DoNotOptimize(g722_decode(decoder.get(), out.data(), codes.data(), length));
  }
}

}  // namespace kavrel::test
