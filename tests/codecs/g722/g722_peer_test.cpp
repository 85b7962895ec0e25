/*
 * Compares the G.722 codec with the one in spandsp, byte for byte and sample for sample. The peer
 * codes each signal in one call, while ours gets the same input in blocks of random length, so
 * state carried from block to block is tested as well. Our decoder is fed the peer's bytes, which
 * keeps its result independent of our encoder.
 */
#include <gtest/gtest.h>
#include <spandsp.h>

#include <algorithm>

#include "codecs/g722/codec.h"
#include "platform/owned.h"
#include "support/signals.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

// Feeds `process` blocks of random lengths that are multiples of `unit`, and joins what it writes.
template <typename Out, typename In, typename Process>
std::vector<Out> InRandomBlocks(const std::vector<In>& input, size_t unit, Process process) {
  Random random(1);
  // Packed 48 kbit/s gives the most output per input item: six bits make two samples, so a byte
  // makes about 2.7. Three per item leaves room for that.
  std::vector<Out> output(3 * input.size());
  size_t written = 0;
  for (std::span<const In> rest = input; !rest.empty();) {
    // A length of zero is possible and passes an empty block, which must change nothing. The final
    // block takes whatever remains.
    const size_t length = std::min(rest.size(), unit * random.Between(0, 400));
    written += process(rest.first(length), &output[written]);
    rest = rest.subspan(length);
  }
  output.resize(written);
  return output;
}

void ExpectSameAsSpandsp(const Samples& signal, int bitRate, int options) {
  const int peerOptions = (options & g722::kOptionEightK ? G722_SAMPLE_RATE_8000 : 0) |
                          (options & g722::kOptionPacked ? G722_PACKED : 0);
  const Owned<g722_encode_state_t, &g722_encode_free> peerEncoder(
      g722_encode_init(nullptr, bitRate, peerOptions));
  const Owned<g722_decode_state_t, &g722_decode_free> peerDecoder(
      g722_decode_init(nullptr, bitRate, peerOptions));
  // One byte per sample is the most the encoder writes, reached in narrowband mode; the vector is
  // then cut to what was written.
  Bytes payload(signal.size());
  payload.resize(g722_encode(peerEncoder.get(), payload.data(), signal.data(), signal.size()));
  Samples peerDecoded(signal.size());
  peerDecoded.resize(
      g722_decode(peerDecoder.get(), peerDecoded.data(), payload.data(), payload.size()));

  g722::Codec encoder(g722::Format::For(bitRate, options));
  // Copied before anything is encoded, so the decoder starts from the initial state and not from
  // an adapted one.
  g722::Codec decoder = encoder;
  const Bytes encoded = InRandomBlocks<uint8_t>(
      signal, 2, [&](auto in, auto* out) { return encoder.Encode(in, out); });
  Samples decoded = InRandomBlocks<int16_t>(
      payload, 1, [&](auto in, auto* out) { return decoder.Decode(in, out); });
  EXPECT_EQ(encoded, payload);
  ASSERT_EQ(decoded.size(), signal.size());
  // The peer holds back the last code of a packed stream.
  ASSERT_GE(peerDecoded.size(), signal.size() - ((options & g722::kOptionPacked) != 0 ? 2 : 0));
  for (size_t i = 0; i < peerDecoded.size(); ++i) {
    // On overload we saturate where the peer wraps to the other sign.
    const bool peerWrapped = (decoded[i] == INT16_MAX && peerDecoded[i] < -16384) ||
                             (decoded[i] == INT16_MIN && peerDecoded[i] > 16384);
    // Only this one sample is excused. The next is compared again, so the states behind the two
    // outputs have to stay equal even through an overload.
    if (peerWrapped) continue;
    ASSERT_EQ(decoded[i], peerDecoded[i]) << "sample " << i;
  }
}

TEST(G722Peer, BytesAndSamplesEqualSpandspsHoweverTheInputIsCut) {
  const std::pair<const char*, Samples> signals[] = {
      {"sentences", Speech(16000, 10)},
      {"reader", Speech(16000, 10, Talker::kReader)},
      {"sweep", Sweep(20, 8000, 16000, 80000, 20000)},
      {"loud noise", WhiteNoise(1, 80000, 5000)},
      {"faint noise", WhiteNoise(2, 16000, 3)},
      {"silence", Samples(1600)}};
  for (const auto& [name, signal] : signals) {
    SCOPED_TRACE(name);
    ExpectSameAsSpandsp(signal, 64000, 0);
  }
}

TEST(G722Peer, SoDoTheLowerRatesPackedOrNarrowband) {
  const Samples speech = Speech(16000, 2);
  for (const int bitRate : {48000, 56000, 64000}) {
    // Counting from zero to both flags together reaches each combination of them. The 16 kHz
    // speech is also fed to the narrowband mode unchanged, since only equality with the peer
    // matters here.
    for (int options = 0; options <= (g722::kOptionEightK | g722::kOptionPacked); ++options) {
      SCOPED_TRACE(testing::Message() << bitRate << " bit/s, options " << options);
      ExpectSameAsSpandsp(speech, bitRate, options);
    }
  }
}

}  // namespace
}  // namespace kavrel::test
