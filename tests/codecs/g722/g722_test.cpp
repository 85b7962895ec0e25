/*
 * Drives the G.722 codec through its C interface and judges the decoded audio by signal-to-noise
 * ratio or by sign. The fixture holds an encoder and a decoder whose adaptive state lasts from
 * call to call, so tests that need a fresh start call Restart in between. Comparisons with the
 * input allow for the delay of the filter bank, except in the test mode that bypasses it.
 */
#include "codecs/g722/g722.h"

#include <gtest/gtest.h>

#include "codecs/g722/codec.h"
#include "support/measures.h"
#include "support/signals.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

// Counted in samples at 16 kHz, for encoder and decoder together.
constexpr size_t kFilterBankDelay = 22;

class G722 : public ::testing::Test {
 protected:
  G722() {
    EXPECT_EQ(KavrelG722_CreateEncoder(&_encoder), 0);
    EXPECT_EQ(KavrelG722_CreateDecoder(&_decoder), 0);
    Restart();
  }

  ~G722() override {
    KavrelG722_FreeEncoder(_encoder);
    KavrelG722_FreeDecoder(_decoder);
  }

  void Restart() {
    EXPECT_EQ(KavrelG722_EncoderInit(_encoder), 0);
    EXPECT_EQ(KavrelG722_DecoderInit(_decoder), 0);
  }

  Bytes Encode(const Samples& speech) {
    // Two samples make one byte, and the division drops an odd last sample just as the encoder
    // does.
    Bytes payload(speech.size() / 2);
    EXPECT_EQ(KavrelG722_Encode(_encoder, speech.data(), speech.size(), payload.data()),
              std::ssize(payload));
    return payload;
  }

  Samples Decode(const Bytes& payload) {
    Samples speech(2 * payload.size());
    int16_t speechType = 0;
    EXPECT_EQ(
        KavrelG722_Decode(_decoder, payload.data(), payload.size(), speech.data(), &speechType),
        std::ssize(speech));
    EXPECT_EQ(speechType, 1);
    return speech;
  }

  G722Inst* _encoder = nullptr;
  G722Inst* _decoder = nullptr;
};

TEST_F(G722, SpeechSurvivesAndInitStartsAfresh) {
  const Samples speech = Speech(16000, 2);
  const Samples decoded = Decode(Encode(speech));
  EXPECT_GT(SnrDb(Delayed(speech, kFilterBankDelay), decoded), 25);
  Restart();
  // State left over from the first pass would change at least some samples, so equality shows that
  // init clears it.
  EXPECT_EQ(Decode(Encode(speech)), decoded);
}

TEST_F(G722, AnOddLastSampleIsIgnored) {
  Samples noise = WhiteNoise(1, 320, 3000);
  const Bytes whole = Encode(noise);
  Restart();
  Bytes pieces = Encode(Samples(noise.begin(), noise.begin() + 161));
  // Starts again at sample 160, the one the first call was given as its odd last. Had the encoder
  // kept it, all later pairs would shift by one and the bytes would differ from those of the
  // single call.
  const Bytes rest = Encode(Samples(noise.begin() + 160, noise.end()));
  pieces.insert(pieces.end(), rest.begin(), rest.end());
  EXPECT_EQ(pieces, whole);
}

TEST_F(G722, OverloadSaturates) {
  const Samples square = FullScaleSquare(100, 16000, 16000);
  const Samples decoded = Decode(Encode(square));
  // Away from the edges, a wrapped sample would have the wrong sign.
  for (size_t i = 1000; i + kFilterBankDelay < square.size(); ++i) {
    // Only samples with the same input value 20 before and 5 after are judged, because the filters
    // ring around an edge.
    if (square[i - 20] == square[i] && square[i] == square[i + 5]) {
      ASSERT_GT(square[i] * decoded[i + kFilterBankDelay], 0) << i;
    }
  }
}

TEST_F(G722, TheDecoderRecoversFromGarbage) {
  const Samples speech = Speech(16000, 2);
  Decode(Random(1).NextBytes(8000));
  // Long runs of one code push the decoder's adaptive values towards their limits, for each
  // possible byte in turn.
  for (int code = 0; code < 256; ++code) Decode(Bytes(500, code));
  const Samples decoded = Decode(Encode(speech));
  EXPECT_GT(
      SnrDb(SampleView(speech).subspan(8000), SampleView(decoded).subspan(8000 + kFilterBankDelay)),
      25);
}

TEST_F(G722, LengthsOutsideTheRangeStayWithinTheResultType) {
  const Bytes payload(INT16_MAX);
  Samples speech(INT16_MAX);
  int16_t speechType = 0;
  EXPECT_EQ(KavrelG722_Decode(_decoder, payload.data(), INT16_MAX, speech.data(), &speechType),
            32766);
  EXPECT_EQ(KavrelG722_Decode(_decoder, payload.data(), -1, speech.data(), &speechType), 0);
  EXPECT_EQ(KavrelG722_Encode(_encoder, speech.data(), -2, nullptr), 0);
}

TEST(G722Modes, TestModeCodesTheBandsWithoutTheFilterBank) {
  const Samples lower = Tone(500, 8000, 4000, 8000);
  const Samples higher = Tone(1300, 8000, 4000, 3000);
  Bytes payload(4000);
  Samples decoded(8000);
  // Each pair holds one sample per band. Without the filter bank there is no delay, so the outputs
  // can be compared with the tones directly.
  ASSERT_EQ(g722::Codec({.ituTestMode = true}).Encode(Interleaved(lower, higher), payload.data()),
            4000U);
  ASSERT_EQ(g722::Codec({.ituTestMode = true}).Decode(payload, decoded.data()), 8000U);
  EXPECT_GT(SnrDb(lower, ChannelOf(decoded, 0)), 25);
  // The bound is lower because the higher band gets only two of the eight bits.
  EXPECT_GT(SnrDb(higher, ChannelOf(decoded, 1)), 15);
}

TEST(G722Version, NeedsRoomForTheTerminator) {
  char version[7];
  // The text has six characters including the newline, so six bytes leave no place for the final
  // zero.
  EXPECT_EQ(KavrelG722_Version(version, 6), -1);
  EXPECT_EQ(KavrelG722_Version(version, 7), 0);
  EXPECT_STREQ(version, "2.0.0\n");
}

}  // namespace
}  // namespace kavrel::test
