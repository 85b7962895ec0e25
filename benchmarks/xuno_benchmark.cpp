// Encoding and decoding speech with xUNO, against G.722 on the same audio. One iteration is 30 ms.
#include <benchmark/benchmark.h>

#include "codecs/xuno/rig.h"
#include "g722_reference.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

constexpr size_t kFrames = 360;

void RoundTrip(benchmark::State& state, int kHz, int rateBps) {
  const Samples speech = Speech(1000 * kHz, kFrames * 0.03);
  const XunoRig rig(kHz, rateBps);
  uint8_t packet[kXunoMaxPacketBytes];
  int16_t out[kXunoMaxDecodedSamples];
  int16_t type = 0;
  size_t block = 0;
  for (auto _ : state) {
    int16_t length = 0;
    while (length == 0) {
      length = KavrelXuno_Encode(rig.inst, &speech[block++ % (3 * kFrames) * 10 * kHz], packet);
    }
    benchmark::DoNotOptimize(KavrelXuno_Decode(rig.inst, packet, length, out, &type));
  }
}

void G722RoundTrip(benchmark::State& state) {
  test::G722RoundTrip(state, Speech(16000, kFrames * 0.03), 480);
}

void Wideband(benchmark::State& state) { RoundTrip(state, 16, 32000); }
void SuperWideband(benchmark::State& state) { RoundTrip(state, 32, 56000); }

BENCHMARK(Wideband)->Name("XunoAgainstG722/orvane");
BENCHMARK(G722RoundTrip)->Name("XunoAgainstG722/spandsp");
BENCHMARK(SuperWideband)->Name("XunoAt32kHz/orvane");

}  // namespace
}  // namespace kavrel::test
