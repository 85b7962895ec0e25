// The codec as its callers see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "codecs/ilbc/bitstream.h"
#include "codecs/ilbc/rig.h"
#include "support/measures.h"
#include "support/speech.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

// A second-order filter in transposed direct form II, where s1 and s2 hold what past samples still
// add to the output. The input two samples back is weighted with b0 again, so a filter with a
// different third coefficient cannot be expressed. The feedback uses y before its conversion to a
// sample.
Samples Biquad(SampleView in, double b0, double b1, double a1, double a2) {
  Samples out;
  double s1 = 0;
  double s2 = 0;
  for (const double x : in) {
    const double y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b0 * x - a2 * y;
    out.push_back(ToSample(y));
  }
  return out;
}

// What a perfect codec would play: the input through RFC 3951's two high-pass filters.
Samples Ideal(SampleView in) {
  return Biquad(Biquad(in, 0.92727436, -1.8544941, -1.9059465, 0.9114024), 0.93980581, -1.8795834,
                -1.9330735, 0.93589199);
}

// Pulses, and perhaps breath, through one formant.
Samples Vowel(int period, size_t count, double breathRms = 0) {
  Samples pulses = WhiteNoise(1, count, breathRms);
  for (size_t i = 0; i < count; i += period) pulses[i] += 5000;
  // At 8 kHz the poles, of radius sqrt(0.9) = 0.95, ring at acos(0.8 / 0.95) = 32.5 degrees, near
  // 720 Hz. Because Biquad uses b0 twice, the numerator is 1 + z^-2, which also puts a null at
  // 2000 Hz.
  return Biquad(pulses, 1, 0, -1.6, 0.9);
}

// The parameter is the frame length in ms. The encoder and decoder inside rig keep their history
// from call to call, so a test that needs a fresh one makes another IlbcRig or calls DecodeAfresh.
class IlbcMode : public testing::TestWithParam<int16_t> {
 protected:
  SampleView Blocks(const Samples& signal, int first, int count = 1) const {
    return std::span(signal).subspan(first * mode.blockLength, count * mode.blockLength);
  }

  Samples DecodeAfresh(const Bytes& stream) const { return IlbcRig(GetParam()).Decode(stream); }

  const IlbcRig rig{GetParam()};
  const ilbc::Mode& mode = rig.mode;
};

INSTANTIATE_TEST_SUITE_P(Both, IlbcMode, testing::Values(20, 30),
                         testing::PrintToStringParamName());

TEST_P(IlbcMode, CarriesSpeechAtItsLevel) {
  for (const double gainDb : {0, -24}) {
    SCOPED_TRACE(gainDb);
    const IlbcRig fresh(GetParam());
    const Samples speech = Scaled(Speech(8000, 9), gainDb);
    const Samples ideal = Ideal(speech);
    const Bytes stream = fresh.Encode(speech);
    const Samples plain = fresh.DecodeUnenhanced(stream);
    const Samples enhanced = fresh.Decode(stream);

    EXPECT_GT(SnrDb(ideal, plain), 15.5);
    // The enhancer makes the output late, by 40 samples (5 ms) with 20 ms frames and by 80 samples
    // (10 ms) with 30 ms frames, so the reference is shifted by as much. The plain output is
    // compared directly.
    EXPECT_GT(SnrDb(Delayed(ideal, GetParam() == 20 ? 40 : 80), enhanced), 13.5);
    EXPECT_NEAR(LevelDb(plain), LevelDb(ideal), 0.3);
    EXPECT_NEAR(LevelDb(enhanced), LevelDb(ideal), 0.8);
  }
}

// Without the gain correction the codebooks would match only part of the power of noise.
TEST_P(IlbcMode, KeepsTheLevelOfExtremeSignals) {
  const Samples signals[] = {WhiteNoise(1, 9600, 3000), WhiteNoise(2, 9600, 30),
                             Tone(1000, 8000, 9600, 32767), Sweep(200, 3800, 8000, 9600, 20000),
                             FullScaleSquare(400, 8000, 9600)};
  // The loop variable has to stay a reference, since the failure message finds the signal's index
  // from its address within the array.
  for (const Samples& signal : signals) {
    const IlbcRig fresh(GetParam());
    EXPECT_NEAR(LevelDb(fresh.Decode(fresh.Encode(signal))), LevelDb(Ideal(signal)), 0.8)
        << "signal " << &signal - signals;
  }
}

TEST_P(IlbcMode, CodesSilenceAsValidQuietFrames) {
  const Bytes stream = rig.Encode(Samples(4 * mode.blockLength));
  ilbc::DecoderState state;
  KavrelIlbc_InitDecoderState(state, mode, true);
  Samples block(mode.blockLength);
  for (int i = 0; i < 4; ++i) {
    KavrelIlbc_DecodeOneBlock(state, mode.FrameAt(stream.data(), i), block);
    EXPECT_EQ(state.previousFrame, ilbc::FrameOrigin::kDecoded);
    EXPECT_LT(Rms(block), 4);
  }
}

TEST_P(IlbcMode, TheEnhancerMakesVoicedSpeechMorePeriodic) {
  for (const int period : {33, 57, 101}) {
    const Bytes stream = rig.Encode(Vowel(period, 9600, 200));
    // The output is measured against itself one period later, so a higher figure means that
    // neighbouring periods are more alike. The breath in the vowel keeps the input from being
    // perfectly periodic.
    const auto periodicityDb = [&](const Samples& out) {
      return SnrDb(std::span(out).subspan(1000 + period), std::span(out).subspan(1000));
    };
    EXPECT_GT(periodicityDb(DecodeAfresh(stream)), periodicityDb(rig.DecodeUnenhanced(stream)) + 2)
        << period;
  }
}

TEST_P(IlbcMode, APayloadOfSeveralFramesIsTheirConcatenation) {
  const Samples speech = Vowel(57, 3 * mode.blockLength);
  const Bytes stream = rig.Encode(speech);
  const Samples decoded = rig.Decode(stream);
  for (int frames = 1; frames <= 3; ++frames) {
    ASSERT_EQ(KavrelIlbc_EncoderInit(rig.encoder.get(), GetParam()), 0);
    ASSERT_EQ(KavrelIlbc_DecoderInit(rig.decoder.get(), GetParam()), 0);
    Bytes payload(frames * (GetParam() == 20 ? 38 : 50));
    Samples out(frames * GetParam() * 8);
    int16_t type = 0;
    EXPECT_EQ(KavrelIlbc_Encode(rig.encoder.get(), speech.data(), out.size(), payload.data()),
              std::ssize(payload));
    EXPECT_EQ(
        KavrelIlbc_Decode(rig.decoder.get(), payload.data(), payload.size(), out.data(), &type),
        std::ssize(out));
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), stream.begin()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), decoded.begin()));
  }
}

TEST_P(IlbcMode, RefusesOtherSizesAndKeepsItsState) {
  const Samples speech = Vowel(57, 4 * mode.blockLength);
  // Coded by a separate rig without interruption, this is the reference. The fixture's encoder
  // takes blocks 0 and 1, then the refused calls, then blocks 2 and 3, and the sound must be as if
  // the refusals had not occurred.
  const Bytes stream = IlbcRig(GetParam()).Encode(speech);
  Bytes payload = rig.Encode(Blocks(speech, 0, 2));
  Samples out = rig.Decode(payload);

  for (const int16_t frameMs : {0, 10, 25, 40, -20}) {
    EXPECT_EQ(KavrelIlbc_EncoderInit(rig.encoder.get(), frameMs), -1);
    EXPECT_EQ(KavrelIlbc_DecoderInit(rig.decoder.get(), frameMs), -1);
  }
  // The value 400 - blockLength is the block of the other mode: 400 - 160 = 240 and 400 - 240 =
  // 160. Four blocks exceed the three that a call may take.
  for (const int count : {0, 80, 400, 400 - mode.blockLength, 4 * mode.blockLength, -480}) {
    EXPECT_EQ(KavrelIlbc_Encode(rig.encoder.get(), speech.data(), count, payload.data()), -1);
  }
  int16_t type = 0;
  for (const int16_t length : {0, 37, 57, 88, 152, 200, -38, -50}) {
    EXPECT_EQ(KavrelIlbc_Decode(rig.decoder.get(), stream.data(), length, out.data(), &type), -1);
  }

  EXPECT_TRUE(std::ranges::equal(rig.Decode(rig.Encode(Blocks(speech, 2, 2))),
                                 Blocks(DecodeAfresh(stream), 2, 2)));
}

TEST_P(IlbcMode, APayloadOfTheOtherModeRestartsTheDecoder) {
  const IlbcRig other(50 - GetParam());
  // Noise leaves a loud history in the other mode's decoder. The next payload must still decode
  // exactly as in a newly made decoder, so none of that history may survive the change of mode.
  other.Decode(other.Encode(WhiteNoise(1, 960, 5000)));

  const Bytes payload = rig.Encode(Vowel(57, 3 * mode.blockLength));
  Samples out(3 * mode.blockLength);
  int16_t type = 0;
  EXPECT_EQ(
      KavrelIlbc_Decode(other.decoder.get(), payload.data(), payload.size(), out.data(), &type),
      std::ssize(out));
  EXPECT_EQ(out, rig.Decode(payload));

  EXPECT_EQ(KavrelIlbc_DecoderInit30Ms(rig.decoder.get()), 0);
  EXPECT_EQ(out, rig.Decode(payload));
}

TEST_P(IlbcMode, ConcealsAnInvalidFrameLikeAnEmptyOne) {
  using ilbc::FrameParameters;
  const Bytes stream = rig.Encode(Vowel(57, 4 * mode.blockLength));
  Bytes marked = stream;
  rig.MarkEmpty(marked, 2);
  const Samples concealed = DecodeAfresh(marked);
  // Unpacks frame 2, lets damage change its parameters, packs it again and decodes the whole
  // stream from a fresh state. The output equals concealed when the decoder treats the frame like
  // one marked empty, with the same effect on later frames.
  const auto isConcealed = [&](auto damage) {
    Bytes damaged = stream;
    FrameParameters parameters;
    KavrelIlbc_ReadFrameBits(mode, mode.FrameAt(stream.data(), 2), parameters);
    damage(parameters);
    KavrelIlbc_WriteFrameBits(mode, parameters, mode.FrameAt(damaged.data(), 2));
    return DecodeAfresh(damaged) == concealed;
  };

  // The loop stops at 3 or at 7 depending on the mode. Values 1 to 5 are accepted, so 20 ms frames
  // are concealed for 0 alone, and 30 ms frames for 0, 6 and 7.
  for (uint8_t pair = 0; pair < (GetParam() == 20 ? 4 : 8); ++pair) {
    EXPECT_EQ(isConcealed([&](FrameParameters& p) { p.startPair = pair; }), pair == 0 || pair > 5);
  }
  for (int stage = 0; stage < 3; ++stage) {
    for (const uint8_t index : {125, 126, 127}) {
      EXPECT_EQ(isConcealed([&](FrameParameters& p) { p.segments[0].vectors[stage] = index; }),
                GetParam() == 20 && index > 125);
    }
  }
}

TEST_P(IlbcMode, SaysWhyItRefusesAPayloadOrConcealsAFrame) {
  const TraceCapture trace(kTraceDebug);
  Bytes stream = rig.Encode(Vowel(57, 2 * mode.blockLength));
  Samples out(2 * mode.blockLength);
  int16_t type = 0;
  EXPECT_EQ(KavrelIlbc_Decode(rig.decoder.get(), stream.data(), 57, out.data(), &type), -1);
  EXPECT_NE(trace.WaitFor("iLBC: a payload of 57 bytes, not 1 to 3 frames of 38 or 50 bytes"), "");

  rig.MarkEmpty(stream, 1);
  rig.Decode(stream);
  EXPECT_NE(trace.WaitFor("iLBC: a frame marked empty, concealed"), "");
}

TEST_P(IlbcMode, ConcealmentContinuesThePitch) {
  for (const int period : {23, 37, 57}) {
    Bytes stream = IlbcRig(GetParam()).Encode(Vowel(period, 8 * mode.blockLength));
    const Samples whole = DecodeAfresh(stream);
    const Samples wholePlain = rig.DecodeUnenhanced(stream);
    rig.MarkEmpty(stream, 5);
    // Two blocks are compared here because the enhancer's delay carries part of the lost frame's
    // sound into the next block. Without the enhancer one block covers it.
    EXPECT_GT(SnrDb(Blocks(whole, 5, 2), Blocks(DecodeAfresh(stream), 5, 2)), 10) << period;
    EXPECT_GT(SnrDb(Blocks(wholePlain, 5), Blocks(rig.DecodeUnenhanced(stream), 5)), 10) << period;
  }
}

TEST_P(IlbcMode, ConcealmentFadesToSilenceAndSpeechRecovers) {
  constexpr int kFirstLost = 5;
  constexpr int kFirstBack = 20;
  // The fade lasts 1280 samples, or 160 ms: firstSilent is 5 + 8 = 13 with blocks of 160 and 5 + 5
  // = 10 with blocks of 240. The level checks ask for sound in the block before it and near
  // silence in the block after it.
  const int firstSilent = kFirstLost + 1280 / mode.blockLength;
  for (const Samples& signal : {Vowel(40, 7200), WhiteNoise(1, 7200, 3000)}) {
    Bytes stream = IlbcRig(GetParam()).Encode(signal);
    const Samples whole = DecodeAfresh(stream);
    for (int i = kFirstLost; i < kFirstBack; ++i) rig.MarkEmpty(stream, i);
    const Samples out = DecodeAfresh(stream);

    EXPECT_NEAR(LevelDb(Blocks(out, kFirstLost)), LevelDb(Blocks(whole, kFirstLost)), 3);
    for (int i = kFirstLost + 2; i <= firstSilent; ++i) {
      EXPECT_LT(Rms(Blocks(out, i)), Rms(Blocks(out, i - 2))) << i;
    }
    EXPECT_GT(Rms(Blocks(out, firstSilent - 1)), 30);
    EXPECT_LT(Rms(Blocks(out, firstSilent + 1)), 4);

    // The first frame back must not be heard ahead of its time.
    const SampleView back = Blocks(out, kFirstBack);
    EXPECT_LT(LevelDb(back.first(mode.enhancerDelay)), LevelDb(back) - 9);
    EXPECT_GT(SnrDb(Blocks(whole, kFirstBack + 1), Blocks(out, kFirstBack + 1)), 12);
    EXPECT_GT(SnrDb(Blocks(whole, kFirstBack + 4, 4), Blocks(out, kFirstBack + 4, 4)), 40);
  }
}

TEST_P(IlbcMode, AfterTheCallersConcealmentNothingOldIsPlayed) {
  const Bytes vowel = rig.Encode(Vowel(40, 8 * mode.blockLength));
  const Samples whole = rig.Decode(vowel);

  Samples untouched(240, 77);
  EXPECT_EQ(KavrelIlbc_Plc(rig.decoder.get(), untouched.data(), 1), 0);
  // The value 77 marks the buffer, so this shows that the call writes no samples and leaves the
  // gap to the caller.
  EXPECT_EQ(untouched, Samples(240, 77));

  // Speech goes on from the first sample, although the enhancer's delay has to be made up.
  const Samples resumed = rig.Decode(mode.FrameAt(vowel.data(), 6));
  EXPECT_GT(SnrDb(Blocks(whole, 6).first(mode.enhancerDelay), resumed), 10);

  KavrelIlbc_Plc(rig.decoder.get(), untouched.data(), 1);
  // After the second gap a frame of silence must come out quiet, so the vowel's tail held back by
  // the enhancer's delay has to be dropped.
  EXPECT_LT(Rms(rig.Decode(IlbcRig(GetParam()).Encode(Samples(mode.blockLength)))), 5);
}

TEST(Ilbc, ReportsItsVersion) {
  // The filler shows where the terminator lands and that the two bytes after it stay untouched.
  // The views are given their length of 8, as otherwise they would end at the embedded zero.
  char version[] = "########";
  KavrelIlbc_Version(version);
  EXPECT_EQ(std::string_view(version, 8), std::string_view("1.1.1\0##", 8));
}

}  // namespace
}  // namespace kavrel::test
