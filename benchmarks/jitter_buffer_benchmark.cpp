// The jitter buffer's own work on 16 kHz speech, against the cost of merely decoding G.722. One
// iteration is one packet of 20 ms.
#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <vector>

#include "jitter_buffer/rig.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr size_t kPacketSamples = 320;
constexpr size_t kPackets = 500;

Samples Input() { return Speech(kRateHz, kPackets * 0.02); }

// The codec only copies, so all that is measured is filing, deciding and playing.
void Play(benchmark::State& state, uint32_t lostOneIn) {
  const Samples speech = Input();
  std::vector<Bytes> payloads;
  for (size_t i = 0; i < kPackets; ++i) {
    payloads.push_back(PlainPayload(std::span(speech).subspan(i * kPacketSamples, kPacketSamples)));
  }

  JitterBufferRig rig(kRateHz);
  uint32_t packet = 0;
  for (auto _ : state) {
    if (++packet % lostOneIn != 0) {
      rig.Put(JitterBufferRig::kPlainType, static_cast<uint16_t>(packet), packet * kPacketSamples,
              payloads[packet % kPackets]);
    }
    rig.Pull();
    rig.Pull();
    benchmark::DoNotOptimize(rig.Block().data());
  }
}

void DecodeG722(benchmark::State& state) {
  const Samples speech = Input();
  Bytes codes(speech.size() / 2);
  g722_encode_state_t* encoder = g722_encode_init(nullptr, 64000, 0);
  g722_encode(encoder, codes.data(), speech.data(), static_cast<int>(speech.size()));
  g722_encode_free(encoder);

  g722_decode_state_t* decoder = g722_decode_init(nullptr, 64000, 0);
  int16_t out[kPacketSamples];
  size_t packet = 0;
  for (auto _ : state) {
    g722_decode(decoder, out, &codes[packet++ % kPackets * kPacketSamples / 2], kPacketSamples / 2);
    benchmark::DoNotOptimize(out);
  }
  g722_decode_free(decoder);
}

void PlayClean(benchmark::State& state) { Play(state, UINT32_MAX); }
void PlayWithLoss(benchmark::State& state) { Play(state, 10); }

BENCHMARK(PlayClean)->Name("JitterBufferAgainstG722Decode/orvane");
BENCHMARK(DecodeG722)->Name("JitterBufferAgainstG722Decode/spandsp");
BENCHMARK(PlayWithLoss)->Name("JitterBufferTenPercentLoss/orvane");

}  // namespace
}  // namespace kavrel::test
