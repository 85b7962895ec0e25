// The arithmetic coder, the tables and the quantisers.
#include <gtest/gtest.h>

#include "codecs/xuno/bands/size_limit.h"
#include "codecs/xuno/coding/logistic.h"
#include "codecs/xuno/coding/spectrum_coding.h"
#include "codecs/xuno/coding/trained_tables.h"
#include "codecs/xuno/dsp/filters.h"
#include "codecs/xuno/packet.h"
#include "support/signals.h"

namespace kavrel::xuno {
namespace {

using test::Bytes;
using test::Random;

// Takes the coding layer from single symbols up to whole packets: the arithmetic coder first, then
// its probability tables, the pitch, spectrum and envelope quantisers, the size limit and the
// chunk layout. Coder tests write to an XunoBitstream, call Terminate, and read the bytes back
// with an XunoBitstreamReader. The reader gets its table, or envelope and dither, from the caller,
// so reads must repeat the order and parameters of the writes. The other tests compare with pinned
// values or check properties that coding depends on, such as non-empty symbol ranges and
// invertible transforms.
Bytes BytesOf(const XunoBitstream& stream) {
  return {stream.Bytes().begin(), stream.Bytes().end()};
}

TEST(XunoArithmeticCoder, RoundTripsAndKnowsItsLengthWhateverFollows) {
  // The likely last symbol makes runs of 0xFF, through which carries travel.
  constexpr uint16_t kSkewed[] = {0, 2, 4, 100, 65535};
  // A table of N symbols has N + 1 bounds, so its last symbol is size() - 2. In kSkewed that is
  // symbol 3, which spans 65435 of the 65535 parts.
  const Cdf cdfs[] = {kSkewed, kPitchTables.gains, kPitchTables.lags[2][0],
                      kPitchTables.lags[0][2]};
  struct Item {
    size_t table;
    int16_t value;
    uint16_t envelope;
    int dither;
  };

  Random random(1);
  for (int round = 0; round < 3000; ++round) {
    XunoBitstream stream;
    std::vector<Item> items(random.Between(0, 100));
    for (Item& item : items) {
      // Draws from 4 up have no table and stand for logistic coding, so both kinds of symbol mix
      // within one stream.
      item.table = random.Between(0, 6);
      if (item.table < std::size(cdfs)) {
        const int last = static_cast<int>(cdfs[item.table].size()) - 2;
        item.value = random.Chance(0.5) ? last : random.Between(0, last);
        stream.Write(item.value, cdfs[item.table]);
      } else {
        // The shift spreads the envelopes over all magnitudes. A shift of 16 gives 0, which is
        // raised to 1.
        item.envelope = std::max(65535 >> random.Between(0, 16), 1);
        item.dither = random.Between(-64, 63);
        // A value plus its dither is a multiple of 128, the grid on which ReadLogistic returns
        // values. With 3 steps and a dither of -20 the value is 404. The limit of 254 steps keeps
        // the result inside int16_t, at 32576 at most.
        item.value = 128 * (random.Between(-254, 254) >> random.Between(0, 8)) - item.dither;
        ASSERT_TRUE(stream.WriteLogistic(item.value, item.envelope));
      }
    }
    stream.Terminate();

    Bytes bytes = BytesOf(stream);
    // Four bytes of zeros or ones follow the stream, as another chunk might. Neither the symbols
    // nor the length found by the reader may depend on them.
    bytes.resize(bytes.size() + 4, round % 2 == 0 ? 0 : 0xFF);
    XunoBitstreamReader reader(bytes);
    for (const Item& item : items) {
      if (item.table >= std::size(cdfs)) {
        ASSERT_EQ(reader.ReadLogistic(item.envelope, item.dither), item.value);
        continue;
      }
      const Cdf cdf = cdfs[item.table];
      // The search may start at any bound, below or above the symbol, and must give the same
      // answer as bisection.
      const int start = random.Between(0, static_cast<int>(cdf.size()) - 1);
      ASSERT_EQ(random.Chance(0.5) ? reader.ReadByBisection(cdf) : reader.ReadFrom(start, cdf),
                item.value);
    }
    ASSERT_EQ(reader.BytesUsed(), stream.Size());
  }
}

TEST(XunoArithmeticCoder, RefusesWhatLiesOutsideTheAlphabetAndStaysInItsBuffer) {
  for (const Bytes& bytes : {Bytes{}, Bytes(8, 0xFF)}) {
    // A fresh reader for each call lets each way of reading meet the bad bytes at the very start,
    // not after an earlier failure.
    EXPECT_FALSE(XunoBitstreamReader(bytes).ReadByBisection(kPitchTables.gains));
    EXPECT_FALSE(XunoBitstreamReader(bytes).ReadFrom(3, kPitchTables.gains));
    EXPECT_FALSE(XunoBitstreamReader(bytes).ReadLogistic(1000, 0));
  }

  XunoBitstream stream;
  stream.Terminate();
  EXPECT_EQ(BytesOf(stream), Bytes{1});

  stream = {};
  // WriteLogistic can change the value it is given: 7680 is too far out for an envelope of 1000
  // and is pulled in to 256 or less. The loop ends when the call reports that the stream is full,
  // at about 400 bytes.
  int16_t value = 128 * 60;
  while (stream.WriteLogistic(value, 1000)) continue;
  EXPECT_LE(value, 256);
  EXPECT_NEAR(stream.Size(), 400, 1);
  // Write still has room beyond the logistic limit, but the size stops at 600 however many symbols
  // follow.
  for (int i = 0; i < 1000; ++i) stream.Write(0, kPitchTables.gains);
  EXPECT_EQ(stream.Size(), 600);
}

TEST(XunoTables, TheLogisticCurveRisesEverywhereAndFollowsItsFormula) {
  EXPECT_EQ(LogisticCdf(INT64_MIN), 0u);
  EXPECT_EQ(LogisticCdf(0), 33336u);
  EXPECT_EQ(LogisticCdf(kLogisticLimitQ16), 65535u);
  // The step from the limit to limit + 1 is included, so the clamped end must not fall either.
  for (int x = -kLogisticLimitQ16; x <= kLogisticLimitQ16; ++x) {
    if (LogisticCdf(x) > LogisticCdf(x + 1)) FAIL() << x;
    // The curve is an approximation. At 0 the formula gives 32767.5 and the pinned value is 33336,
    // which is 568.5 off and within the 1300 allowed.
    if (std::abs(LogisticCdf(x) - 65535 / (1 + std::exp(-4.6 * x / 65536))) > 1300) FAIL() << x;
  }
}

// Checks that a table starts at 0, ends at 65535 and gives each symbol a width of at least 2,
// since a symbol of no width could not be coded.
void ExpectSound(Cdf cdf, size_t symbols) {
  ASSERT_EQ(cdf.size(), symbols + 1);
  EXPECT_EQ(cdf.front(), 0);
  EXPECT_EQ(cdf.back(), 65535);
  for (size_t i = 0; i < symbols; ++i) EXPECT_GE(cdf[i + 1] - cdf[i], 2);
}

// Takes the dot product of row i / size with row i % size. For size 3, i = 4 pairs row 1 with
// itself and expects 1, while i = 5 pairs rows 1 and 2 and expects 0.
void ExpectOrthonormal(std::span<const double> matrix, size_t size) {
  ASSERT_EQ(matrix.size(), size * size);
  for (size_t i = 0; i < size * size; ++i) {
    EXPECT_NEAR(DotProduct(matrix.subspan(i / size * size, size), matrix.subspan(i % size * size)),
                i / size == i % size, 1e-4);
  }
}

TEST(XunoTables, TrainingLeftEverySymbolCodableAndEveryTransformInvertible) {
  ExpectSound(kPitchTables.gains, 144);
  constexpr size_t kLagSymbols[3][4] = {{121, 19, 1, 9}, {241, 35, 1, 19}, {473, 67, 1, 34}};
  for (int i = 0; i < 12; ++i)
    ExpectSound(kPitchTables.lags[i / 4][i % 4], kLagSymbols[i / 4][i % 4]);
  for (const auto& cdf : kEnvelopeTables.cdfs) ExpectSound(cdf, kReflectionCells);

  for (const TransformCode& code :
       {kLowerShapeCode, kLowerGainCode, kUpperShapeCode12, kUpperShapeCode16, kUpperGainCode}) {
    ExpectOrthonormal(code.within, code.scales.size());
    ExpectOrthonormal(code.across, code.Size() / code.scales.size());
    // The tables of a code lie end to end, each with one entry more than its symbol count. Cutting
    // them off one by one must leave nothing, or the counts and the tables disagree.
    Cdf rest = code.cdfs;
    TransformCode::Symbols last{};
    for (size_t i = 0; i < code.Size(); ++i) {
      ExpectSound(rest.first(code.symbolCounts[i] + 1), code.symbolCounts[i]);
      rest = rest.subspan(code.symbolCounts[i] + 1);
      last[i] = code.symbolCounts[i] - 1;
    }
    EXPECT_TRUE(rest.empty());
    // The largest symbols lie at the edge of the alphabet, where a transform that is not inverted
    // well would move a value to another symbol.
    EXPECT_EQ(code.Quantize(code.Reconstruct(last)), last);
  }
}

TEST(XunoPitchCoding, KnownValuesAndTheLimitsOfTheLags) {
  // Gains in Q12 are in units of 1/4096, so 1843 is 0.45.
  EXPECT_EQ(CodedPitch{0}.GainsQ12(), (PitchGainsQ12{843, 1760, 1843, 1843}));
  EXPECT_EQ(CodedPitch{1}.GainsQ12(), (PitchGainsQ12{1092, 1525, 1843, 1843}));
  EXPECT_EQ(CodedPitch{143}.GainsQ12(), (PitchGainsQ12{1265, 87, 0, 0}));
  EXPECT_EQ(CodedPitch::Quantize({{60, 60, 60, 60}, {}}).gainIndex, 133);

  const CodedPitch medium = CodedPitch::Quantize({{60, 60, 60, 60}, {0.3, 0.3, 0.3, 0.3}});
  // Symbol 160 does not fit the 121 symbols of the first set of lag tables, so gains of 0.3 must
  // select a finer set.
  EXPECT_EQ(medium.lagSymbols, (std::array{160, 17, 0, 9}));
  const PitchTrack strong =
      CodedPitch::Quantize({{40.3, 40.3, 44.6, 44.6}, {0.45, 0.45, 0.45, 0.45}}).Reconstruct();
  EXPECT_NEAR(strong.lags[1], 40.3, 0.3);
  EXPECT_NEAR(strong.lags[2], 44.6, 0.3);

  // The shortest mean lag with the steepest slope would give 6.1.
  EXPECT_EQ((CodedPitch{133, {120, 0, 0, 0}}.Reconstruct().lags[0]), 7);
}

TEST(XunoSpectrumCoding, ReturnsEveryValueWithinHalfAStep) {
  Random random(2);
  for (const Bandwidth band : {Bandwidth::k12kHz, Bandwidth::k16kHz}) {
    SpectrumQ7 spectrum;
    // At 12 kHz the bins from 120 up stay zero, yet the comparison below covers the whole half
    // band, so the decoder has to fill them too.
    for (int k = 0; k < (band == Bandwidth::k12kHz ? 120 : 240); ++k) {
      spectrum.re[k] = random.Between(-200, 200);
      spectrum.im[k] = random.Between(-200, 200);
    }
    XunoBitstream stream;
    ASSERT_TRUE(WriteSpectrum(spectrum, {band}, stream));
    stream.Terminate();
    XunoBitstreamReader reader(stream.Bytes());
    Spectrum decoded;
    ASSERT_EQ(ReadSpectrum(reader, {band}, decoded), kXunoOk);
    for (int k = 0; k < kHalfBandSamples; ++k) {
      ASSERT_NEAR(decoded.re[k], spectrum.re[k] / 128.0, 0.5);
      ASSERT_NEAR(decoded.im[k], spectrum.im[k] / 128.0, 0.5);
    }
  }
}

TEST(XunoSpectrumCoding, TheEnvelopeFollowsThePowerAndSurvivesAnyInput) {
  BinPowers powers;
  for (int bin = 0; bin < kEnvelopeBins; ++bin) powers[bin] = 30000 - 200 * bin;
  const Envelope envelope = EnvelopeOf(CodedEnvelope::Fit(powers).Inverse());
  for (int bin = 0; bin < kEnvelopeBins; bin += 7) {
    // The envelope is the inverse square root of the power, scaled by 32768. At bin 0 the power is
    // 30000, its root 173, and the envelope should be near 189.
    EXPECT_NEAR(envelope[bin] * std::sqrt(powers[bin]), 32768, 10000) << bin;
  }

  powers.fill(int64_t{32640} * 32640);
  EXPECT_LE(CodedEnvelope::Fit(powers).gainIndex, 4);
  EXPECT_EQ(CodedEnvelope::Fit({}).gainIndex, 17);

  Random random(3);
  for (int round = 0; round < 5000; ++round) {
    CodedEnvelope coded{.gainIndex = random.Between(0, 17)};
    // Odd rounds draw from the whole range of cells, even rounds just the two extremes, 0 and 10.
    for (int& cell : coded.cells)
      cell = round % 2 ? random.Between(0, 10) : 10 * random.Between(0, 1);
    ASSERT_GE(std::ranges::min(EnvelopeOf(coded.Inverse())), 1);
  }
}

TEST(XunoSizeLimit, ShrinksByTheExcessAtMostFiveTimesAndNeverWithoutABudget) {
  // Symbol 0 has about 1/256 of the range and so costs about 8 bits.
  constexpr uint16_t kOneByte[] = {0, 256, 65535};
  XunoBitstream stream;
  std::vector<double> factors;
  const auto attempt = [&](int limit, bool whole) {
    stream = {};
    factors.clear();
    // Ignores the factors and fills 100 bytes each time, so shrinking cannot help and the number
    // of attempts shows.
    const auto write = [&] {
      while (stream.Size() < 100) stream.Write(0, kOneByte);
      return whole;
    };
    return WriteWithinLimit(stream, limit, write,
                            [&](double factor) { factors.push_back(factor); });
  };

  EXPECT_EQ(attempt(100, true), Fit::kFits);
  EXPECT_EQ(attempt(0, true), Fit::kTooLong);
  EXPECT_TRUE(factors.empty());
  EXPECT_EQ(attempt(50, true), Fit::kTooLong);
  ASSERT_EQ(factors.size(), 5u);
  // The first factor is the limit over the size, 50 / 100.
  EXPECT_DOUBLE_EQ(factors[0], 0.5);
  EXPECT_DOUBLE_EQ(factors[4], 0.14);
  // A write that reports failure counts as truncated although its 100 bytes are within the limit
  // of 300.
  EXPECT_EQ(attempt(300, false), Fit::kTruncated);
  EXPECT_DOUBLE_EQ(factors[0], 0.25);
}

TEST(XunoPacket, ChunksAreLaidOutPaddedAndChecked) {
  EXPECT_EQ(Crc32(Bytes{'a', 'b', 'c'}), 0x648CBB73u);
  const Bytes lower(300, 7);
  Bytes packet(600);
  // An upper band of 251 bytes is left out, while 250 bytes give 300 + 250 + 5 of overhead.
  // Padding towards 600 stops at 555 too, because the chunk's length byte, at index 300, can hold
  // no more than 255.
  EXPECT_EQ((PacketParts{lower, Bytes(251)}.Write(packet)), 300);
  EXPECT_EQ((PacketParts{lower, Bytes(250)}.Write(packet)), 555);
  EXPECT_EQ((PacketParts{lower, {}}.Write(packet, 600)), 555);
  EXPECT_EQ(packet[300], 255);

  ASSERT_EQ((PacketParts{lower, Bytes(10, 9)}.Write(packet, 320)), 320);
  EXPECT_EQ(packet[300], 20);
  const auto chunks = ReceivedChunks::Read(std::span(packet).subspan(300, 20));
  ASSERT_TRUE(chunks);
  EXPECT_EQ(chunks->upperBand.size(), 15u);
  EXPECT_TRUE(chunks->UpperBandEndsAfter(10));
  // The 15 bytes are 10 of data and 5 of padding. An end after 9 leaves a data byte where padding
  // should start, and 16 lies beyond the chunk.
  EXPECT_FALSE(chunks->UpperBandEndsAfter(9));
  EXPECT_FALSE(chunks->UpperBandEndsAfter(16));
}

}  // namespace
}  // namespace kavrel::xuno
