// iLBC against spandsp's G.722: each iteration encodes and decodes 60 ms of speech.
#include <benchmark/benchmark.h>

#include "codecs/ilbc/rig.h"
#include "g722_reference.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

constexpr size_t kPackets = 150;
constexpr double kSeconds = kPackets * 0.06;

void CodeIlbc(benchmark::State& state, int16_t frameMs) {
  constexpr int16_t kSamples = 480;
  const Samples speech = Speech(8000, kSeconds);
  const IlbcRig rig(frameMs);
  uint8_t payload[114];
  int16_t out[kSamples];
  int16_t type = 0;
  size_t packet = 0;
  for (auto _ : state) {
    const int16_t length = KavrelIlbc_Encode(
        rig.encoder.get(), &speech[packet++ % kPackets * kSamples], kSamples, payload);
    // The packets are of the codec's own sizes.
    static_cast<void>(KavrelIlbc_Decode(rig.decoder.get(), payload, length, out, &type));
    benchmark::DoNotOptimize(out);
  }
}

void CodeG722(benchmark::State& state) { G722RoundTrip(state, Speech(16000, kSeconds), 960); }

void Code20Ms(benchmark::State& state) { CodeIlbc(state, 20); }
void Code30Ms(benchmark::State& state) { CodeIlbc(state, 30); }

BENCHMARK(Code20Ms)->Name("Ilbc20MsAgainstG722/orvane");
BENCHMARK(CodeG722)->Name("Ilbc20MsAgainstG722/spandsp");
BENCHMARK(Code30Ms)->Name("Ilbc30MsAgainstG722/orvane");
BENCHMARK(CodeG722)->Name("Ilbc30MsAgainstG722/spandsp");

}  // namespace
}  // namespace kavrel::test
