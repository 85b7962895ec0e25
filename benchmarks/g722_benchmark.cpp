// G.722 against spandsp. One iteration encodes and decodes ten seconds of speech in 20 ms packets,
// which is too long for the branch predictor to learn by heart.
#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <array>

#include "codecs/g722/g722.h"
#include "platform/owned.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

constexpr int kPacketSamples = 320;
constexpr int kPacketBytes = kPacketSamples / 2;

template <typename RoundTrip>
void Measure(benchmark::State& state, RoundTrip roundTrip) {
  const Samples speech = Speech(16000, 10);
  std::array<uint8_t, kPacketBytes> payload;
  std::array<int16_t, kPacketSamples> decoded;
  for (auto _ : state) {
    for (size_t i = 0; i < speech.size(); i += kPacketSamples) {
      roundTrip(&speech[i], payload.data(), decoded.data());
      benchmark::DoNotOptimize(decoded);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::ssize(speech));
}

void Orvane(benchmark::State& state) {
  G722Inst* encoder = nullptr;
  G722Inst* decoder = nullptr;
  // Plain instances fail only when memory runs out.
  static_cast<void>(KavrelG722_CreateEncoder(&encoder));
  static_cast<void>(KavrelG722_CreateDecoder(&decoder));
  const Owned<G722Inst, &KavrelG722_FreeEncoder> ownedEncoder(encoder);
  const Owned<G722Inst, &KavrelG722_FreeDecoder> ownedDecoder(decoder);
  static_cast<void>(KavrelG722_EncoderInit(encoder));
  static_cast<void>(KavrelG722_DecoderInit(decoder));
  Measure(state, [&](const int16_t* speech, uint8_t* payload, int16_t* decoded) {
    int16_t speechType = 0;
    // The packets are of the codec's own sizes.
    static_cast<void>(KavrelG722_Encode(encoder, speech, kPacketSamples, payload));
    static_cast<void>(KavrelG722_Decode(decoder, payload, kPacketBytes, decoded, &speechType));
  });
}

void Spandsp(benchmark::State& state) {
  const Owned<g722_encode_state_t, &g722_encode_free> encoder(g722_encode_init(nullptr, 64000, 0));
  const Owned<g722_decode_state_t, &g722_decode_free> decoder(g722_decode_init(nullptr, 64000, 0));
  Measure(state, [&](const int16_t* speech, uint8_t* payload, int16_t* decoded) {
    g722_encode(encoder.get(), payload, speech, kPacketSamples);
    g722_decode(decoder.get(), decoded, payload, kPacketBytes);
  });
}

BENCHMARK(Orvane)->Name("G722/orvane")->Unit(benchmark::kMillisecond);
BENCHMARK(Spandsp)->Name("G722/spandsp")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrel::test
