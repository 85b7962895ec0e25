/*
 * Runs the comfort noise codec through its C interface and compares the noise that comes out with
 * the noise that went in. The encoder turns blocks of audio into occasional SIDs, small
 * descriptors of level and spectrum, and the decoder generates noise from the latest of them. The
 * fixture owns one encoder and one decoder, which need Start before they code anything. Because
 * the decoder moves gradually to a new SID, levels are measured only after a settling time.
 */
#include "codecs/comfort_noise/comfort_noise.h"

#include <gmock/gmock.h>

#include <cmath>

#include "codecs/comfort_noise/noise_model.h"
#include "support/measures.h"
#include "support/signals.h"

namespace kavrel::test {
namespace {

using ::testing::ElementsAre;

// White noise through one pole: duller for a positive one, brighter for a negative one.
Samples ColouredNoise(size_t count, double rms, double pole) {
  Random random(1);
  Samples noise(count);
  double value = 0;
  for (int16_t& sample : noise) {
    // The root keeps the level at rms whatever the pole is: with a pole of 0.8 the fresh noise is
    // scaled by 0.6, and the feedback makes up the rest.
    value = pole * value + random.Gaussian() * rms * std::sqrt(1 - pole * pole);
    sample = ToSample(value);
  }
  return noise;
}

double TiltDb(SampleView signal) {
  // Positive for dull signals. The rate is taken as 8000 Hz for any input, so the bands stretch
  // with the real rate; that does no harm while both signals compared have the same rate.
  return BandLevelDb(signal, 0, 1000, 8000) - BandLevelDb(signal, 3000, 4000, 8000);
}

class ComfortNoise : public ::testing::Test {
 protected:
  ComfortNoise() {
    EXPECT_EQ(KavrelCng_CreateEncoder(&_encoder), 0);
    EXPECT_EQ(KavrelCng_CreateDecoder(&_decoder), 0);
  }

  ~ComfortNoise() override {
    KavrelCng_FreeEncoder(_encoder);
    KavrelCng_FreeDecoder(_decoder);
  }

  void Start(int rateHz, int order) {
    // SIDs are due every 100 ms. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(KavrelCng_EncoderInit(_encoder, rateHz, 100, order), 0);
    ASSERT_EQ(KavrelCng_DecoderInit(_decoder), 0);
  }

  // Empty when no SID is due.
  Bytes Encode(SampleView block, bool force = false) {
    Bytes sid(kCngMaxSidBytes);
    // Starts at a value that no successful call returns, so a length left unwritten differs from
    // the result.
    int16_t length = -1;
    const int result =
        KavrelCng_Encode(_encoder, block.data(), block.size(), sid.data(), &length, force);
    EXPECT_EQ(result, length);
    // A failed call returns -1, which must not become a huge size; it yields an empty SID.
    sid.resize(std::max(result, 0));
    return sid;
  }

  // An empty SID is not passed on.
  void Play(Bytes sid, size_t count, Samples& played) {
    // The SID is taken by value because UpdateSid may change the bytes it is given, as it does
    // with a level of 94.
    if (!sid.empty()) {
      EXPECT_EQ(KavrelCng_UpdateSid(_decoder, sid.data(), sid.size()), 0);
    }
    played.resize(played.size() + count);
    // The last argument marks the start of a noise period. It is true when the vector held nothing
    // before this call, so clearing the vector is how a test begins a new period.
    EXPECT_EQ(
        KavrelCng_Generate(_decoder, &played[played.size() - count], count, played.size() == count),
        0);
  }

  // The noise that a SID settles to.
  Samples Settled(const Bytes& sid) {
    // A fresh start removes the influence of earlier SIDs. Of the 16000 samples generated, the
    // first 8000 are dropped as the approach to the final level.
    EXPECT_EQ(KavrelCng_DecoderInit(_decoder), 0);
    Samples played;
    for (int i = 0; i < 100; ++i) Play(sid, 160, played);
    return {played.begin() + 8000, played.end()};
  }

  CngEncoderInst* _encoder = nullptr;
  CngDecoderInst* _decoder = nullptr;
};

TEST_F(ComfortNoise, ComesBackWithTheSameLevelAndTilt) {
  struct Case {
    int rateHz, order;
    double rms, pole;
  };
  const Case cases[] = {{8000, 8, 100, 0},     {8000, 8, 1000, 0.8},   {8000, 1, 20, -0.6},
                        {16000, 8, 300, 0.9},  {16000, 12, 6000, 0.5}, {32000, 8, 30, 0.7},
                        {32000, 12, 500, -0.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rateHz << " Hz, order " << c.order << ", pole " << c.pole);
    Start(c.rateHz, c.order);
    const size_t block = c.rateHz / 100;
    const Samples noise = ColouredNoise(400 * block, c.rms, c.pole);
    Samples played;
    for (size_t i = 0; i < noise.size(); i += block) {
      Play(Encode(SampleView(noise).subspan(i, block)), block, played);
    }
    // The first SID comes only after 100 ms and the decoder then needs time to approach it, so the
    // first 50 blocks of 10 ms are left out.
    const SampleView settled = SampleView(played).subspan(50 * block);
    EXPECT_NEAR(LevelDb(settled), LevelDb(noise), 4);
    EXPECT_NEAR(TiltDb(settled), TiltDb(noise), 2);
  }
}

TEST_F(ComfortNoise, SidsComeAtTheIntervalOrWhenForced) {
  Start(8000, 8);
  const Samples block = WhiteNoise(1, 80, 100);
  std::vector<int> calls;
  for (int call = 1; call <= 40; ++call) {
    if (!Encode(block, call == 25).empty()) calls.push_back(call);
  }
  // Ten blocks of 10 ms have to pass first, so the SIDs come with calls 11 and 21. The forced one
  // at 25 restarts the interval, which moves the next from 31 to 35.
  EXPECT_THAT(calls, ElementsAre(11, 21, 25, 35));
}

TEST_F(ComfortNoise, SilenceIsLevel94WithFlatCoefficients) {
  Start(8000, 3);
  // A flat spectrum is written as 127 in a short descriptor but as 0 in one of full order, so the
  // length decides how the bytes are read.
  EXPECT_THAT(Encode(Samples(80), true), ElementsAre(94, 127, 127, 127));
  Start(8000, 12);
  Bytes sid = Encode(Samples(80), true);
  EXPECT_THAT(sid, ElementsAre(94, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(KavrelCng_UpdateSid(_decoder, sid.data(), 13), 0);
  // UpdateSid lowers the level to 93 in the caller's own buffer, which must therefore be writable.
  EXPECT_EQ(sid[0], 93);
  EXPECT_EQ(Rms(Settled(sid)), 0);
}

TEST_F(ComfortNoise, LoudAudioNeitherOverflowsTheLevelNorTheGain) {
  Start(32000, 1);
  // One full-scale sample squares to 2^30, so two already exceed a signed 32-bit sum, and 640 is
  // the longest block accepted.
  for (const size_t count : {1, 2, 7, 80, 640}) {
    EXPECT_THAT(Encode(Samples(count, INT16_MIN), true), ElementsAre(1, testing::_)) << count;
  }
  double previousDb = -200;
  // A smaller level byte means louder noise, so the output must not get quieter on the way down to
  // 0. A gain that wrapped would break the order.
  for (int level = 10; level >= 0; --level) {
    const double db = LevelDb(Settled({static_cast<uint8_t>(level)}));
    EXPECT_GE(db, previousDb) << level;
    previousDb = db;
  }
  // Dull noise moves slowly; only a wrap could make it jump across the whole range.
  EXPECT_LT(LargestStep(Settled({0, 4})), 32768);
}

TEST(ComfortNoiseSid, CoefficientsNearUnityKeepTheirSign) {
  const cng::NoiseModel model = {.energy = 1000, .reflectionCoefficients = {32767, -32768}};
  // Three bytes use the offset form of the coefficients and thirteen the signed form. Both keep
  // 127 steps of 256, which is 32512, and the thirteen-byte form has to avoid a 128 that would
  // read as negative.
  for (const size_t length : {3, 13}) {
    Bytes sid(length);
    cng::WriteSid(model, sid);
    const cng::NoiseModel read = cng::ReadSid(sid);
    EXPECT_EQ(read.energy, 859);
    EXPECT_THAT(read.reflectionCoefficients,
                ElementsAre(32512, -32512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  // 255 is 128 steps above 127, and 128 * 256 = 32768 has to be held at the largest int16_t.
  EXPECT_EQ(cng::ReadSid(Bytes{50, 255}).reflectionCoefficients[0], 32767);
}

TEST_F(ComfortNoise, AnyDescriptorIsSafeAndIsForgottenAfterTheNext) {
  Start(8000, 8);
  Random random(1);
  Samples played;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 20, so they include the refused empty SID and some longer than the 13
    // bytes of a full one.
    Bytes sid = random.NextBytes(i % 21);
    if (i % 5 == 0) std::fill(sid.begin(), sid.end(), i % 2 == 0 ? 0x80 : 0);
    ASSERT_EQ(KavrelCng_UpdateSid(_decoder, sid.data(), sid.size()), sid.empty() ? -1 : 0);
    for (int block = random.Between(1, 30); block > 0; --block) {
      // Clearing makes the next Play start a new period, so abrupt starts are mixed with smooth
      // transitions.
      if (block % 3 == 0) played.clear();
      Play({}, 8, played);
    }
  }
  for (int i = 0; i < 100; ++i) Play({40}, 160, played);
  // The decoder that went through all the random SIDs must end at the same level as one that was
  // reset and saw only this SID.
  EXPECT_NEAR(LevelDb(SampleView(played).last(8000)), LevelDb(Settled({40})), 0.5);
}

TEST_F(ComfortNoise, ErrorsHaveTheirCodes) {
  Samples audio(641);
  uint8_t sid[kCngMaxSidBytes] = {};
  int16_t length = 0;
  const auto encoderError = [&](int result) {
    // A call that succeeds unexpectedly yields 0, which differs from all the expected codes.
    return result == -1 ? KavrelCng_GetEncoderErrorCode(_encoder) : 0;
  };
  const auto decoderError = [&](int result) {
    return result == -1 ? KavrelCng_GetDecoderErrorCode(_decoder) : 0;
  };

  // Both the rate and the order are wrong here, and the order is reported: it is checked first.
  EXPECT_EQ(encoderError(KavrelCng_EncoderInit(_encoder, 0, 100, 13)), 6130);
  EXPECT_EQ(encoderError(KavrelCng_EncoderInit(_encoder, 0, 100, 8)), 6150);
  EXPECT_EQ(encoderError(KavrelCng_EncoderInit(_encoder, 8000, 100, 0)), 6130);
  // The failed inits above leave the encoder unusable, so these two calls have to come before
  // Start.
  EXPECT_EQ(encoderError(KavrelCng_Encode(_encoder, audio.data(), 80, sid, &length, 0)), 6120);
  EXPECT_EQ(decoderError(KavrelCng_UpdateSid(_decoder, sid, 1)), 6220);
  Start(8000, 8);
  EXPECT_EQ(encoderError(KavrelCng_Encode(_encoder, audio.data(), 641, sid, &length, 0)), 6140);
  EXPECT_EQ(encoderError(KavrelCng_Encode(_encoder, audio.data(), 0, sid, &length, 0)), 6140);
  EXPECT_EQ(decoderError(KavrelCng_UpdateSid(_decoder, sid, 0)), 6140);
  EXPECT_EQ(decoderError(KavrelCng_Generate(_decoder, audio.data(), 641, 0)), 6140);

  char version[7];
  EXPECT_EQ(KavrelCng_Version(version), 0);
  EXPECT_STREQ(version, "1.2.0\n");
}

}  // namespace
}  // namespace kavrel::test
