// The codec through its interface: quality, limits, both bands, copies, and damaged packets.
#include <gtest/gtest.h>

#include <string>

#include "codecs/xuno/bands/lower_band_encoder.h"
#include "codecs/xuno/coding/trained_tables.h"
#include "codecs/xuno/dsp/filter_bank.h"
#include "codecs/xuno/packet.h"
#include "codecs/xuno/recorded_packets.h"
#include "codecs/xuno/rig.h"
#include "support/measures.h"
#include "support/speech.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using Packets = std::vector<Bytes>;

/// What a perfect coder would give, since the filter bank shifts the phase.
Samples SplitAndJoined(const Samples& signal) {
  // Both states live across the loop, because the filters carry their memory from one frame to the
  // next. Samples after the last whole frame are dropped.
  xuno::XunoSplitState split;
  xuno::XunoCombineState combine;
  Samples out;
  for (size_t at = 0; at + xuno::kFrameSamples <= signal.size(); at += xuno::kFrameSamples) {
    xuno::Frame frame;
    std::copy_n(&signal[at], frame.size(), frame.begin());
    const auto bands = xuno::KavrelXuno_SplitBands(frame, split);
    for (const float value : xuno::KavrelXuno_CombineBands(bands.low, bands.high, combine)) {
      out.push_back(ToSample(value));
    }
  }
  return out;
}

size_t TotalBytes(const Packets& packets) {
  size_t total = 0;
  for (const Bytes& packet : packets) total += packet.size();
  return total;
}

/// Speech at 32 kHz with a band of noise 1 kHz wide at 10 kHz and another at 14 kHz.
const Samples& FullBandSound() {
  static const Samples sound = [] {
    Samples sum = Speech(32000, 1.8);
    for (const double centreHz : {10000, 14000}) {
      // The 1800 samples of noise at 1 kHz last 1.8 s, as the speech does, and reach up to 500 Hz.
      // Multiplying by the cosine moves them to 500 Hz on either side of centreHz.
      Samples band = Resampled(WhiteNoise(centreHz, 1800, 600), 1000, 32000);
      for (size_t n = 0; n < band.size(); ++n) {
        band[n] = ToSample(band[n] * std::cos(2 * std::numbers::pi * centreHz * n / 32000));
      }
      sum = Mixed(sum, band);
    }
    return sum;
  }();
  return sound;
}

/// Of 2 kHz around a frequency, against FullBandSound.
double BandGainDb(const Samples& decoded, double centreHz) {
  return BandLevelDb(decoded, centreHz - 1000, centreHz + 1000, 32000) -
         BandLevelDb(FullBandSound(), centreHz - 1000, centreHz + 1000, 32000);
}

TEST(XunoQuality, UnseenSpeechMeetsItsRateLevelAndNoiseTargets) {
  const Samples speech = Speech(16000, 10.8);
  const Samples reference = SplitAndJoined(speech);
  for (const int16_t frameMs : {30, 60}) {
    double previousBps = 0;
    for (const auto& [rateBps, minSnrDb] :
         {std::pair{10000, 8}, {16000, 10}, {20000, 11}, {24000, 13}, {32000, 15}}) {
      SCOPED_TRACE(std::to_string(rateBps) + " bit/s, " + std::to_string(frameMs) + " ms");
      XunoRig rig(16, rateBps, frameMs);
      const Packets packets = rig.Encode(speech);
      const Samples decoded = rig.DecodeAll(packets);
      ASSERT_EQ(packets.size(), 10800u / frameMs);
      ASSERT_EQ(decoded.size(), speech.size());
      const double actualBps = TotalBytes(packets) * 8 / 10.8;
      EXPECT_NEAR(actualBps, rateBps, 0.25 * rateBps);
      // std::exchange hands back the rate of the previous round and stores this one, so a higher
      // target must yield more bytes. previousBps starts from 0 again for the other frame length.
      EXPECT_GT(actualBps, std::exchange(previousBps, actualBps));
      EXPECT_GT(SnrDb(reference, decoded), minSnrDb);
      EXPECT_NEAR(LevelDb(decoded), LevelDb(speech), 1.5);
    }
  }
}

TEST(XunoQuality, SilenceIsCheapAndStaysQuiet) {
  for (const int kHz : {16, 32}) {
    XunoRig rig(kHz, 56000);
    const Packets packets = rig.Encode(Samples(kHz * 900));
    EXPECT_LT(TotalBytes(packets) / packets.size(), kHz == 16 ? 30u : 60u);
    EXPECT_LT(LevelDb(rig.DecodeAll(packets)), -80);
  }
}

TEST(XunoLimits, NoPacketExceedsThemAndEveryFrameStillGetsThrough) {
  // limit is the smaller of maxPayload and what maxRateBps allows in one packet, in bytes. In the
  // first case 53400 bit/s over 30 ms gives 53400 * 0.03 / 8 = 200, below the 400 of maxPayload;
  // in the third 32000 bit/s over 60 ms gives 240.
  struct Case {
    int kHz, rateBps, frameMs, maxPayload, maxRateBps;
    size_t limit;
  };
  constexpr int kAdaptive = XunoRig::kAdaptive;
  for (const Case& c : {Case{16, 32000, 30, 400, 53400, 200},
                        {16, 10000, 30, 120, 53400, 120},
                        {16, 32000, 60, 400, 32000, 240},
                        {16, 32000, 60, 120, 53400, 120},
                        {32, 56000, 30, 600, 160000, 600},
                        {32, 56000, 30, 220, 160000, 220},
                        {32, 40000, 30, 600, 32000, 120},
                        {32, 32000, 60, 600, 160000, 600},
                        {32, kAdaptive, 30, 150, 160000, 150}}) {
    const size_t count = c.kHz * 600;
    Samples bursts = WhiteNoise(2, count, 30000);
    for (size_t n = 0; n < count; ++n) bursts[n] *= n % 1500 < 200;
    for (const Samples& signal :
         {WhiteNoise(1, count, 100000), FullScaleSquare(310, c.kHz * 1000, count), bursts,
          Sweep(50, c.kHz * 490, c.kHz * 1000, count, 32767), Samples(count, INT16_MIN)}) {
      SCOPED_TRACE(std::to_string(c.rateBps) + " bit/s within " + std::to_string(c.limit));
      XunoRig rig(c.kHz, c.rateBps, c.frameMs);
      ASSERT_EQ(KavrelXuno_SetMaxPayloadSize(rig.inst, c.maxPayload), 0);
      ASSERT_EQ(KavrelXuno_SetMaxRate(rig.inst, c.maxRateBps), 0);
      const Packets packets = rig.Encode(signal);
      for (const Bytes& packet : packets) ASSERT_LE(packet.size(), c.limit);
      EXPECT_EQ(rig.DecodeAll(packets).size(), count);
    }
  }
}

TEST(XunoLimits, ATightOneCostsNoiseButNotLevel) {
  const Samples speech = Speech(16000, 3);
  XunoRig rig(16, 32000, 60);
  // At 32000 bit/s a 60 ms packet would take 240 bytes, so the limit halves it. The encoder has to
  // spend fewer bits while keeping the level.
  EXPECT_EQ(KavrelXuno_SetMaxPayloadSize(rig.inst, 120), 0);
  const Samples decoded = rig.DecodeAll(rig.Encode(speech));
  EXPECT_NEAR(LevelDb(decoded), LevelDb(speech), 1.5);
  EXPECT_GT(SnrDb(SplitAndJoined(speech), decoded), 7);

  // An upper band that is squeezed, and its copy, which is made from the last attempt.
  XunoRig wide(32, 56000);
  EXPECT_EQ(KavrelXuno_SetMaxPayloadSize(wide.inst, 190), 0);
  Packets packets;
  Packets copies;
  // The copy is taken inside the callback, while the packet just made is still the stored one.
  // Once the next packet has begun, it can no longer be copied.
  wide.Encode(FullBandSound(), [&](const Bytes& packet) {
    packets.push_back(packet);
    copies.push_back(wide.Recoded(56000));
  });
  const double gainDb = BandGainDb(XunoRig(32).DecodeAll(packets), 14000);
  EXPECT_NEAR(gainDb, 0, 3);
  EXPECT_NEAR(BandGainDb(XunoRig(32).DecodeAll(copies), 14000), gainDb, 0.5);
}

TEST(XunoLimits, ALongPacketWhoseFirstHalfOverflowsIsDropped) {
  using Result = xuno::LowerBandEncoder::Result;
  const Samples noise = WhiteNoise(1, 160 * 6, 3000);
  xuno::LowerBandEncoder encoder;
  const auto encodePacket = [&](double firstHalfBps, int firstHalfLimit, int limit) {
    encoder.settings = {firstHalfBps, 960, false, 200, firstHalfLimit};
    Result result{};
    for (int i = 0; i < 6; ++i) {
      xuno::Block block;
      std::copy_n(&noise[160 * i], block.size(), block.begin());
      // The first three blocks, 30 ms, run under firstHalfLimit, and the limit for the finished
      // packet takes its place before the fourth.
      if (i == 3) encoder.settings.limitBytes60Ms = limit;
      result = encoder.Encode(block, 0);
    }
    return result;
  };
  // A first half that does not fit ends the packet, even though 600 bytes are allowed later, and
  // leaves nothing for Recode. At 20000 bit/s the same limit of 4 still gives a packet. The
  // encoder is reused throughout, so the later calls also show that it recovers.
  EXPECT_EQ(encodePacket(150000, 4, 600), Result::kNoPacket);
  EXPECT_FALSE(encoder.Recode(0, 1));
  EXPECT_EQ(encodePacket(20000, 4, 4), Result::kLimitNotMet);
  EXPECT_EQ(encodePacket(20000, 4, 400), Result::kPacket);
  EXPECT_EQ(encodePacket(150000, 400, 400), Result::kPacket);
  EXPECT_LE(encoder.Stream().Size(), 400);
}

TEST(XunoUpperBand, TheRateDecidesHowFarItReaches) {
  struct Case {
    int rateBps, frameMs, reachHz;
  };
  // The cases sit on both sides of the thresholds: from 50000 bit/s the sound reaches 16 kHz, from
  // 38000 it reaches 12 kHz, and below that it stops at 8 kHz. At 49999 the noise at 10 kHz must
  // survive and that at 14 kHz vanish.
  for (const Case& c : {Case{56000, 30, 16000},
                        {50000, 30, 16000},
                        {49999, 30, 12000},
                        {38000, 30, 12000},
                        {37999, 60, 8000}}) {
    SCOPED_TRACE(c.rateBps);
    XunoRig rig(32, c.rateBps, c.frameMs);
    EXPECT_EQ(KavrelXuno_GetNewFrameLength(rig.inst), 32 * c.frameMs);
    const Packets packets = rig.Encode(FullBandSound());
    const Samples decoded = rig.DecodeAll(packets);
    ASSERT_EQ(decoded.size(), FullBandSound().size());
    for (const double centreHz : {1000, 10000, 14000}) {
      if (centreHz < c.reachHz) {
        EXPECT_NEAR(BandGainDb(decoded, centreHz), 0, 1.5) << centreHz;
      } else {
        EXPECT_LT(BandGainDb(decoded, centreHz), -25) << centreHz;
      }
    }
    EXPECT_LT(TotalBytes(packets) * 8 / 1.8, 1.25 * c.rateBps);
    EXPECT_NEAR(LevelDb(XunoRig(16).DecodeAll(packets)), LevelDb(decoded), 0.5);
  }
}

TEST(XunoUpperBand, StaysInStepWithTheLowerBand) {
  Samples burst = WhiteNoise(1, 9600, 2000);
  for (size_t n = 0; n < burst.size(); ++n) burst[n] *= n / 640 == 7;
  for (const int rateBps : {45000, 56000}) {
    XunoRig rig(32, rateBps);
    const Samples decoded = rig.DecodeAll(rig.Encode(burst));
    const double inside =
        BandLevelDb(std::span(decoded).subspan(7 * 640 + 100, 640), 9000, 11000, 32000);
    EXPECT_NEAR(inside, BandLevelDb(std::span(burst).subspan(7 * 640, 640), 9000, 11000, 32000), 2);
    // An upper band played ahead of the lower one would sound in these first 80 samples. The burst
    // fills a fifteenth of the signal, so its own level is about 12 dB above LevelDb(burst), and
    // the bound lies about 15 dB below it.
    EXPECT_LT(LevelDb(std::span(decoded).subspan(7 * 640, 80)), LevelDb(burst) - 3) << rateBps;
  }
}

TEST(XunoUpperBand, AFlippedBitSilencesOnlyThatBand) {
  XunoRig rig(32, 56000);
  Packets packets = rig.Encode(FullBandSound());
  const Samples clean = rig.DecodeAll(packets);
  // The twelfth byte from the end lies in the upper band, before the 4 checksum bytes that close
  // the packet. The lower band's bytes stay as they were, so the level around 1 kHz may not
  // change.
  for (Bytes& packet : packets) packet[packet.size() - 12] ^= 4;
  const Samples damaged = XunoRig(32).DecodeAll(packets);
  ASSERT_EQ(damaged.size(), clean.size());
  EXPECT_NEAR(BandGainDb(damaged, 1000), BandGainDb(clean, 1000), 0.01);
  EXPECT_LT(BandGainDb(damaged, 10000), -30);
  EXPECT_LT(BandGainDb(damaged, 14000), -30);
}

TEST(XunoUpperBand, At12kHzItReturnsAfterTwoSilentFrames) {
  XunoRig rig(32, 32000);
  // One frame of 30 ms holds exactly 300 cycles of 10 kHz, so the same frame can be encoded
  // repeatedly without a jump in phase.
  const Samples tone = Tone(10000, 32000, 960, 1000);
  rig.DecodeAll(rig.Encode(tone));
  // Going from 32000 to 45000 bit/s moves the reach from 8 to 12 kHz. Frames 0 and 1 after the
  // change are still without the tone, and frame 2 carries it.
  EXPECT_EQ(KavrelXuno_Control(rig.inst, 45000, 30), 0);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(ToneAmplitude(rig.DecodeAll(rig.Encode(tone)), 10000, 32000) > 500, frame == 2);
  }
}

TEST(XunoCopies, AreSmallerAndDecodeAtTheNormalLevelInBothBands) {
  // reachHz is the lower of what the packet and the copy's rate allow: 56000 copied at 20000
  // reaches 8 kHz, and 38000 copied at 56000 stays at 12 kHz, since a copy cannot bring back a
  // band that the packet lacks.
  struct Case {
    int rateBps, frameMs;
    int copyBps;  // 0 for the redundant payload.
    bool redundant;
    int reachHz;
  };
  for (const Case& c : {Case{56000, 30, 0, true, 16000},
                        {45000, 30, 0, true, 12000},
                        {32000, 60, 0, true, 8000},
                        {56000, 30, 50000, true, 16000},
                        {56000, 30, 50000, false, 16000},
                        {56000, 30, 20000, false, 8000},
                        {38000, 30, 56000, true, 12000},
                        {24000, 60, 56000, true, 8000}}) {
    SCOPED_TRACE(std::to_string(c.rateBps) + " to " + std::to_string(c.copyBps));
    XunoRig rig(32, c.rateBps, c.frameMs);
    Packets packets;
    Packets copies;
    rig.Encode(FullBandSound(), [&](const Bytes& packet) {
      packets.push_back(packet);
      copies.push_back(c.copyBps == 0 ? rig.Redundant() : rig.Recoded(c.copyBps, c.redundant));
    });
    EXPECT_LT(TotalBytes(copies), (c.redundant ? 0.9 : 0.98) * TotalBytes(packets));
    const Samples decoded = rig.DecodeAll(copies, c.redundant);
    ASSERT_EQ(decoded.size(), FullBandSound().size());
    for (const double centreHz : {1000, 10000, 14000}) {
      const double gainDb = BandGainDb(decoded, centreHz);
      EXPECT_TRUE(centreHz < c.reachHz ? std::abs(gainDb) < 2 : gainDb < -25)
          << centreHz << ": " << gainDb;
    }
  }
}

TEST(XunoCopies, NeedAWholeStoredPacketAndSoundArguments) {
  const Samples frame = Vowel(120, 16000, 480);
  XunoRig rig(16, 20000, 60);
  for (int half = 0; half < 4; ++half) {
    // Blocks of 30 ms make up packets of 60 ms, and the checks run before the Encode of their
    // round. Nothing is stored at 0, half a packet at 1 and a whole one at 2; at 3 the next packet
    // has begun and its predecessor can no longer be copied.
    const bool stored = half == 2;
    EXPECT_EQ(!rig.Redundant().empty(), stored) << half;
    EXPECT_EQ(!rig.Recoded(16000).empty(), stored) << half;
    rig.Encode(frame);
  }
  // The fourth Encode has completed a packet, so these refusals come from the arguments alone.
  EXPECT_TRUE(rig.Recoded(16000, false, 24).empty());
  EXPECT_TRUE(rig.Recoded(16000, false, -1).empty());

  XunoRig wide(32, 56000);
  const Bytes packet = wide.Encode(std::span(FullBandSound()).first(960)).at(0);
  // The packet reaches 16 kHz, while 45000 bit/s belongs to the 12 kHz range, and no copy is
  // given. The rates 50000 and 20000 do work for such a packet in the test above.
  EXPECT_TRUE(wide.Recoded(45000).empty());
  EXPECT_TRUE(wide.Recoded(56000, false, 0, -1).empty());
  EXPECT_TRUE(wide.Recoded(56000, false, 0, 2).empty());
  EXPECT_NEAR(wide.Recoded(56000).size(), packet.size(), 5);
}

TEST(XunoDamage, TheChunkRulesAreEnforced) {
  XunoRig rig;
  const Bytes packet = rig.Encode(Vowel(120, 16000, 480)).at(0);
  const auto with = [&](const Bytes& tail) {
    Bytes longer = packet;
    for (const uint8_t byte : tail) longer.push_back(byte);
    return longer;
  };
  // A chunk begins with its length, and the length counts that byte itself. So {1} is a complete
  // chunk, {3, 0, 0} is one of three bytes, and ten ones are ten chunks, the most that may follow
  // the lower band.
  for (const Bytes& good : {with({1}), with({3, 0, 0}), with(Bytes(10, 1))}) {
    EXPECT_EQ(rig.Decode(good).size(), 480u);
    EXPECT_EQ(XunoRig(32).Decode(good).size(), 960u);
  }
  // In turn: a length of 0, a length of 3 with 2 bytes left, an eleventh chunk, two packets of one
  // repeated byte, and a lower band cut short by 5 bytes.
  for (const Bytes& bad : {with({0}), with({3, 0}), with(Bytes(11, 1)), Bytes(50, 0),
                           Bytes(700, 255), Bytes(packet.begin(), packet.end() - 5)}) {
    XunoRig fresh;
    EXPECT_TRUE(fresh.Decode(bad).empty());
    EXPECT_EQ(fresh.Error(), 6730);
  }
}

TEST(XunoDamage, EachRefusalSaysWhatWasWrong) {
  const TraceCapture trace(kTraceDebug);
  XunoRig rig;
  const Bytes packet = rig.Encode(Vowel(120, 16000, 480)).at(0);
  const struct {
    Bytes tail;
    const char* reason;
  } cases[] = {
      {{0}, "xUNO: chunk 0 gives its length as 0, but 1 bytes are left"},
      {{1, 3, 0}, "xUNO: chunk 1 gives its length as 3, but 2 bytes are left"},
      {Bytes(11, 1), "xUNO: more than 10 chunks after the lower band"},
  };
  for (const auto& test : cases) {
    Bytes damaged = packet;
    damaged.insert(damaged.end(), test.tail.begin(), test.tail.end());
    EXPECT_TRUE(XunoRig().Decode(damaged).empty()) << test.reason;
    EXPECT_NE(trace.WaitFor(test.reason), "") << test.reason;
  }
}

TEST(XunoDamage, AnUpperBandWithAGoodChecksumIsStillChecked) {
  const Bytes packet = XunoRig(32, 56000).Encode(std::span(FullBandSound()).first(960)).at(0);
  // At 32000 bit/s there is no upper band, so this packet's size tells where the lower band ends
  // in the 56000 bit/s one. That holds while both rates give a lower band of the same length; if
  // they did not, upper would be cut at the wrong place.
  const Bytes lower = XunoRig(32, 32000).Encode(std::span(FullBandSound()).first(960)).at(0);
  const Bytes longLower = XunoRig(32, 32000, 60).Encode(FullBandSound()).at(0);
  const Bytes upper(packet.begin() + lower.size() + 1, packet.end() - 4);
  Bytes badPadding = upper;
  badPadding.push_back(2);

  const auto errorOf = [](const Bytes& lowerBand, const Bytes& upperBand) {
    XunoRig rig(32);
    // PacketParts writes a new packet around the two bands with a checksum that fits, so a damaged
    // upper band gets past that test and the deeper checks decide.
    rig.Decode(XunoRig::Written([&](uint8_t* out) {
      return xuno::PacketParts{lowerBand, upperBand}.Write({out, kXunoMaxPacketBytes});
    }));
    return rig.Error();
  };
  EXPECT_EQ(errorOf(lower, upper), 0);
  EXPECT_EQ(errorOf(longLower, upper), 6730);
  EXPECT_EQ(errorOf(lower, badPadding), 6730);
  EXPECT_EQ(errorOf(lower, Bytes(upper.begin(), upper.end() - 2)), 6730);
  EXPECT_EQ(errorOf(lower, Bytes(8, 0)), 6740);
  EXPECT_EQ(errorOf(lower, {0x40, 0, 0, 0}), 6680);
}

/// A valid packet with the ends of every alphabet, which no encoder would write together.
Bytes ExtremePacket(Random& random) {
  // Picks for every symbol either 0 or the last one of its alphabet, symbolCounts[i] - 1.
  const auto extremes = [&](const xuno::TransformCode& code) {
    xuno::TransformCode::Symbols symbols{};
    for (size_t i = 0; i < code.Size(); ++i)
      symbols[i] = random.Between(0, 1) * (code.symbolCounts[i] - 1);
    return symbols;
  };
  xuno::LowerBandModel model{
      {random.Between(0, 143)}, extremes(xuno::kLowerShapeCode), extremes(xuno::kLowerGainCode)};
  // The lags come after the model is built, since the size of their alphabets depends on LagClass,
  // which is taken from the pitch part already set.
  for (int k = 0; k < 4; ++k) {
    model.pitch.lagSymbols[k] =
        random.Between(0, 1) * (xuno::LagSymbolCount(model.pitch.LagClass(), k) - 1);
  }
  xuno::SpectrumQ7 spectrum;
  for (int16_t& value : spectrum.re) value = random.Between(-1000, 1000);

  xuno::XunoBitstream stream;
  xuno::LowerBandHeader().Write(stream);
  model.WritePitchAndShape(stream);
  EXPECT_TRUE(model.WriteGainsAnd(spectrum, stream));
  stream.Terminate();
  return {stream.Bytes().begin(), stream.Bytes().end()};
}

TEST(XunoDamage, GoodPacketsRecoverAfterTheWildestParameters) {
  const Packets packets = XunoRig().Encode(Speech(16000, 3));
  const Samples clean = XunoRig().DecodeAll(packets);
  Random random(1);
  XunoRig rig;
  for (int round = 0; round < 1000; ++round)
    ASSERT_EQ(rig.Decode(ExtremePacket(random)).size(), 480u);
  const Samples recovered = rig.DecodeAll(packets);
  // The first 24000 samples, 1.5 s of the 3 s, are left for the decoder's memory of the wild
  // packets to die out. After that it must agree closely with a decoder that did not get them.
  EXPECT_GT(SnrDb(std::span(clean).subspan(24000), std::span(recovered).subspan(24000)), 50);
}

TEST(XunoFormat, PacketsRecordedOnLinuxAndWindowsDecode) {
  const Samples sound = RecordedSound();
  for (const RecordedStream& stream : kRecordedStreams) {
    Packets packets;
    for (const std::string_view hex : stream.packets) {
      Bytes& packet = packets.emplace_back();
      for (size_t i = 0; i < hex.size(); i += 2) {
        packet.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
      }
    }
    XunoRig rig(32, stream.rateBps, stream.frameMs);
    const Samples decoded = rig.DecodeAll(packets);
    ASSERT_EQ(decoded.size(), packets.size() * stream.frameMs * 32u) << stream.rateBps;

    // A different rounding in the encoder gives other dither, and so other noise.
    XunoRig ours(32, stream.rateBps, stream.frameMs);
    EXPECT_GT(SnrDb(ours.DecodeAll(ours.Encode(sound)), decoded), 8) << stream.rateBps;
  }
}

TEST(XunoSettings, EveryRefusalHasItsCode) {
  const Owned<XunoInst, &KavrelXuno_Free> owner(XunoRig::Create());
  XunoInst* inst = owner.get();
  // The call is made first, as the argument, and its error code is read after it. A call that
  // succeeds yields 0, so a missing refusal shows up as a mismatch.
  const auto code = [&](int result) { return result == -1 ? KavrelXuno_GetErrorCode(inst) : 0; };
  int16_t samples[kXunoMaxDecodedSamples] = {};
  uint8_t bytes[kXunoMaxPacketBytes] = {};
  int16_t out = 0;

  // These have to come before the inits that succeed, as 6410 and 6610 report a side not yet
  // initialised.
  EXPECT_EQ(code(KavrelXuno_Encode(inst, samples, bytes)), 6410);
  EXPECT_EQ(code(KavrelXuno_Decode(inst, bytes, 10, samples, &out)), 6610);
  EXPECT_EQ(code(KavrelXuno_GetDownlinkBwIndex(inst, &out, &out)), 6410);
  EXPECT_EQ(code(KavrelXuno_UpdateBwEstimate(inst, bytes, 10, 0, 0, 0)), 6610);
  EXPECT_EQ(code(KavrelXuno_EncoderInit(inst, 2)), 6420);
  EXPECT_EQ(code(KavrelXuno_SetEncSampRate(inst, 48)), 6050);

  EXPECT_EQ(KavrelXuno_DecoderInit(inst), 0);
  EXPECT_EQ(code(KavrelXuno_DecodeRcu(inst, bytes, 0, samples, &out)), 6620);
  EXPECT_EQ(code(KavrelXuno_UpdateBwEstimate(inst, bytes, 1, 0, 0, 0)), 6640);
  EXPECT_EQ(code(KavrelXuno_UpdateBwEstimate(inst, Bytes{0x20}.data(), 1, 0, 0, 0)), 6630);

  EXPECT_EQ(KavrelXuno_EncoderInit(inst, kXunoAdaptiveMode), 0);
  EXPECT_EQ(KavrelXuno_GetNewFrameLength(inst), 960);
  EXPECT_EQ(code(KavrelXuno_Control(inst, 20000, 30)), 6020);
  EXPECT_EQ(code(KavrelXuno_UpdateUplinkBw(inst, 24)), 6240);
  EXPECT_EQ(code(KavrelXuno_ControlBwe(inst, 0, 45, 0)), 6040);
  EXPECT_EQ(code(KavrelXuno_UpdateUplinkBw(inst, -1)), 6240);

  EXPECT_EQ(KavrelXuno_EncoderInit(inst, kXunoInstantaneousMode), 0);
  EXPECT_EQ(code(KavrelXuno_ControlBwe(inst, 20000, 30, 0)), 6020);
  EXPECT_EQ(code(KavrelXuno_Control(inst, 20000, 45)), 6040);
  EXPECT_EQ(code(KavrelXuno_Control(inst, 9999, 30)), 6030);
  // The list is complete before the loop starts, so the five calls have run by the time the code
  // is read. Apart from INT32_MAX the values lie one outside 120 to 400 bytes and 32000 to 53400
  // bit/s, the ranges at 16 kHz.
  for (const int result :
       {KavrelXuno_SetMaxPayloadSize(inst, 119), KavrelXuno_SetMaxPayloadSize(inst, 401),
        KavrelXuno_SetMaxRate(inst, 31999), KavrelXuno_SetMaxRate(inst, 53401),
        KavrelXuno_SetMaxRate(inst, INT32_MAX)}) {
    EXPECT_EQ(code(result), 6030);  // Refused, and the code is still the old one.
  }
  EXPECT_EQ(KavrelXuno_SetEncSampRate(inst, 32), 0);
  EXPECT_EQ(KavrelXuno_Control(inst, 56001, 30), -1);
  // From 38000 bit/s the sound reaches past 8 kHz, and there 60 ms frames are refused. A rate of
  // 37999 with 60 ms is accepted in TheRateDecidesHowFarItReaches.
  EXPECT_EQ(code(KavrelXuno_Control(inst, 38000, 60)), 6040);
}

TEST(XunoSettings, MayChangeAtAnyBlockWithoutLosingAudio) {
  const Samples speech = Speech(32000, 6);
  Random random(1);
  XunoRig rig(32);
  size_t decoded = 0;
  for (size_t at = 0; at < speech.size(); at += 320) {
    // Some of these settings are refused, and the audio must flow either way.
    static_cast<void>(
        KavrelXuno_Control(rig.inst, random.Between(10000, 56000), random.Chance(0.5) ? 30 : 60));
    if (const Bytes packet = rig.EncodeBlock(&speech[at]); !packet.empty()) {
      decoded += rig.Decode(packet).size();
      // Whenever a packet appears, the decoded length must have caught up with the input so far,
      // so a change in the middle of a packet neither loses nor repeats audio.
      ASSERT_EQ(decoded, at + 320);
    }
  }
  // At the end up to 60 ms, 1920 samples, may still wait in an unfinished packet.
  EXPECT_GE(decoded + 1920, speech.size());
}

TEST(XunoSettings, ASwitchOfSampleRateKeepsTheFixedRate) {
  XunoRig rig(16, 60000, 60);
  // The 60000 asked for counts as 56000, and the switch to 32 kHz has to carry it over: the noise
  // at 14 kHz needs at least 50000 bit/s.
  EXPECT_EQ(rig.UplinkBps(), 56000);
  EXPECT_EQ(KavrelXuno_SetEncSampRate(rig.inst, 32), 0);
  EXPECT_EQ(KavrelXuno_SetDecSampRate(rig.inst, 32), 0);
  EXPECT_NEAR(BandGainDb(rig.DecodeAll(rig.Encode(FullBandSound())), 14000), 0, 1.5);

  EXPECT_EQ(KavrelXuno_Control(rig.inst, 12000, 60), 0);
  EXPECT_EQ(KavrelXuno_SetEncSampRate(rig.inst, 16), 0);
  const Packets packets = rig.Encode(Speech(16000, 3));
  // 3 s in 100 packets means 30 ms each, although 60 ms was set before the switch. The rate is
  // kept and the frame length is not.
  EXPECT_EQ(packets.size(), 100u);
  EXPECT_NEAR(TotalBytes(packets) * 8 / 3, 12000, 3000);
}

}  // namespace
}  // namespace kavrel::test
