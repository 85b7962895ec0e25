/*
 * Quantises a whitened spectrum, writes it and reads it back. Writer and reader make the same
 * dither from the coder's range, taken before the envelope is coded. The envelope is fitted to the
 * values as quantised, goes into the stream first, and then sets the distribution of each value.
 * Layout fixes the order of the values, so both sides have to visit them through it.
 */
#include "codecs/xuno/coding/spectrum_coding.h"

#include "signal_processing/arithmetic.h"

namespace kavrel::xuno {
namespace {

constexpr int kVoicedGainQ12 = 614;

/// The order in which the real and imaginary parts are coded, pair by pair.
struct Layout {
  Bandwidth band;

  int ValuesPerEnvelopeBin() const { return band == Bandwidth::k12kHz ? 2 : 4; }

  /// The halves of a 16 kHz band follow each other in time, so their equal frequencies go together.
  template <typename AnySpectrum>
  auto& At(AnySpectrum& spectrum, int index) const {
    int bin = index / 2;
    // Pairs 0, 1, 2 and 3 land on bins 0, last, 1 and last - 1: even pairs climb from the bottom
    // while odd ones descend from the top.
    if (band == Bandwidth::k16kHz) bin = bin % 2 == 0 ? bin / 2 : kHalfBandSamples - 1 - bin / 2;
    return index % 2 == 0 ? spectrum.re[bin] : spectrum.im[bin];
  }

  /// Calls `visit(envelopeBin, index)` until it returns false.
  template <typename Visit>
  bool ForEachValue(Visit visit) const {
    for (int bin = 0, index = 0; bin < kEnvelopeBins; ++bin) {
      for (int i = 0; i < ValuesPerEnvelopeBin(); ++i) {
        if (!visit(bin, index++)) return false;
      }
    }
    return true;
  }
};

class DitherSource {
 public:
  explicit DitherSource(uint32_t seed) : _seed(seed) {}

  /// Half a step either way, in Q7.
  int16_t Next() {
    _seed = _seed * 196314165 + 907633515;
    // Adding 2^24 rounds to the top seven bits, which gives -64 to 63. The sum has to wrap: a
    // state of 0x7F000000 yields -64, not 64.
    return static_cast<int16_t>(WrapTo<int32_t>(_seed + (1u << 24)) >> 25);
  }

  /// Bits that go with the last value.
  uint32_t Choice() const { return _seed >> 25; }

 private:
  uint32_t _seed;
};

SpectrumValues MakeDither(SpectrumFormat format, uint32_t seed) {
  DitherSource source(seed);
  SpectrumValues dither{};
  if (format.band != Bandwidth::k8kHz) {
    for (int16_t& value : dither) value = static_cast<int16_t>(source.Next() >> 2);
  } else if (format.meanPitchGainQ12 >= kVoicedGainQ12) {
    // One value of every two, fading as the pitch grows stronger.
    const int amplitudeQ14 = 22528 - 10 * format.meanPitchGainQ12;
    for (size_t i = 0; i < dither.size(); i += 2) {
      // The amplitude is in Q14: a gain of 614 gives 16388, about 1, and a gain of 2048 gives
      // 2048, an eighth.
      const int value = RoundingShiftRight(source.Next() * amplitudeQ14, 14);
      dither[i + (source.Choice() & 1)] = static_cast<int16_t>(value);
    }
  } else {
    // Two values of every three.
    for (size_t i = 0; i < dither.size(); i += 3) {
      const int16_t first = source.Next();
      const int16_t second = source.Next();
      // Of the 16 choices, 0 to 4 leave the third place without dither, 5 to 9 the second, and 10
      // to 15 the first.
      const uint32_t choice = source.Choice() & 15;
      dither[i + (choice < 10 ? 0 : 1)] = first;
      dither[i + (choice < 5 ? 1 : 2)] = second;
    }
  }
  return dither;
}

/// Turns down the bins of the lower band that hold little but dither.
int WeightQ10(SpectrumFormat format, int64_t inversePower) {
  if (format.band != Bandwidth::k8kHz) return 1 << 10;
  const bool voiced = format.meanPitchGainQ12 > kVoicedGainQ12;
  // The constants are 40.5 and 33.5 in units of 2^16. In an unvoiced frame an inverse power of 0
  // gives 30720 / 33 = 930, a weight of 0.91, and one of 2^22 gives 30720 / 97 = 316, or 0.31.
  const int64_t divisor = (inversePower + (voiced ? 2654208 : 2195456)) >> 16;
  return KavrelSpl_DivInt32ByInt16ToInt16(voiced ? 36864 : 30720, SaturateTo<int16_t>(divisor));
}

}  // namespace

QuantizedSpectrum QuantizeSpectrum(const SpectrumQ7& spectrum, SpectrumFormat format,
                                   uint32_t ditherSeed) {
  const Layout layout{format.band};
  const SpectrumValues dither = MakeDither(format, ditherSeed);
  QuantizedSpectrum quantized;
  layout.ForEachValue([&](int bin, int index) {
    // The mask rounds down for negative sums too, so adding 64 first picks the nearest step. A
    // value of 200 with a dither of 30 goes from 294 to 256 and ends as 226.
    const int value = ((layout.At(spectrum, index) + dither[index] + 64) & ~127) - dither[index];
    quantized.valuesQ7[index] = static_cast<int16_t>(value);
    quantized.powers[bin] += value * value;
    return true;
  });
  // A sum of four values is shifted by 2 and a sum of two by 1, which makes it a mean.
  for (int64_t& power : quantized.powers) power >>= layout.ValuesPerEnvelopeBin() / 2;
  return quantized;
}

bool WriteSpectrum(const SpectrumQ7& spectrum, SpectrumFormat format, XunoBitstream& stream) {
  QuantizedSpectrum quantized = QuantizeSpectrum(spectrum, format, stream.Range());
  const CodedEnvelope coded = CodedEnvelope::Fit(quantized.powers);
  coded.Write(stream);
  // The reader knows only the coded cells, so the distributions must come from them and not from
  // the measured powers.
  const Envelope envelope = EnvelopeOf(coded.Inverse());
  return Layout{format.band}.ForEachValue([&](int bin, int index) {
    return stream.WriteLogistic(quantized.valuesQ7[index], envelope[bin]);
  });
}

XunoError ReadSpectrum(XunoBitstreamReader& stream, SpectrumFormat format, Spectrum& spectrum) {
  // Reading the envelope moves the range, so a later seed would no longer match the writer's.
  const SpectrumValues dither = MakeDither(format, stream.Range());
  CodedEnvelope coded;
  if (!coded.Read(stream)) return kXunoDamagedSpectrum;
  const InversePowers inverse = coded.Inverse();
  const Envelope envelope = EnvelopeOf(inverse);
  std::array<int, kEnvelopeBins> weightsQ10;
  std::ranges::transform(inverse, weightsQ10.begin(),
                         [format](int32_t power) { return WeightQ10(format, power); });

  const Layout layout{format.band};
  // A 12 kHz band sets only the first 120 bins; the others must read as zero.
  spectrum = {};
  const bool whole = layout.ForEachValue([&](int bin, int index) {
    const auto valueQ7 = stream.ReadLogistic(envelope[bin], dither[index]);
    if (!valueQ7) return false;
    layout.At(spectrum, index) = RoundingShiftRight(*valueQ7 * weightsQ10[bin], 10) / 128.0;
    return true;
  });
  return whole ? kXunoOk : kXunoDamagedSpectrum;
}

void ScaleSpectrum(SpectrumQ7& spectrum, double factor, double bias) {
  for (auto* part : {&spectrum.re, &spectrum.im}) {
    for (int16_t& value : *part) value = static_cast<int16_t>(value * factor + bias);
  }
}

}  // namespace kavrel::xuno
