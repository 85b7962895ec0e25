#include "audio_processing/agc/compressor.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>

#include "signal_processing/arithmetic.h"

namespace kavrel::agc {
namespace {

// Envelope rates per block.
constexpr int64_t kFastDecayQ16 = -1000;
constexpr int64_t kSlowAttackQ16 = 500;
constexpr int32_t kSlowDecayQ16 = -65;

constexpr int64_t kAdaptiveStartEnvelope = 1 << 27;  // -9 dB, where the gain is about 1.
constexpr int32_t kFarEndTrustedFrames = 10;

// A level that varies less than the first is noise; speech varies more than the second.
constexpr int32_t kNoiseDeviationQ10 = 4000;
constexpr int32_t kSpeechDeviationQ10 = kNoiseDeviationQ10 + (1 << 12);

constexpr int32_t kGateOffsetQ9 = 1000;
constexpr int32_t kGateClosedQ9 = 2500;
constexpr int32_t kClosedGateGainQ8 = 178;  // About -3 dB.
constexpr int64_t kLimiterStepQ8 = 253;     // About -0.1 dB.

// The gain at the start of each block, and at the end of the last.
using Gains = std::array<int64_t, kBlocksPerFrame + 1>;

// An envelope as its leading zero bits and the fraction that follows its leading one.
struct LogEnvelope {
  explicit LogEnvelope(int64_t envelope)
      : zeros(std::countl_zero(static_cast<uint32_t>(envelope) | 1U)),
        fractionQ12(static_cast<int32_t>((envelope << zeros) >> 19) & 4095) {}

  // How far it lies below 2^31, in bits.
  int32_t DepthQ9() const { return (zeros << 9) - (fractionQ12 >> 3); }

  int zeros;
  int32_t fractionQ12;
};

// A large gain gives up its lowest bits first.
int64_t ScaleQ8(int64_t gain, int64_t factorQ8) {
  return gain <= 1 << 23 ? (gain * factorQ8) >> 8 : (gain >> 8) * factorQ8;
}

int32_t SlowDecayQ16(Compressor& compressor, std::span<const int16_t> frame, bool lowLevel) {
  int32_t speechQ10 = KavrelAgc_DetectActivity(compressor.nearEnd, frame);
  if (compressor.farEnd.frames > kFarEndTrustedFrames) {
    speechQ10 = (3 * speechQ10 - compressor.farEnd.logRatioQ10) >> 2;
  }
  if (lowLevel) return 0;
  const int32_t decayQ16 = (std::clamp(speechQ10, 0, 1 << 10) * kSlowDecayQ16) >> 10;
  if (compressor.fixedGain) return decayQ16;
  const int32_t deviationQ10 =
      std::clamp(compressor.nearEnd.longTerm.deviationQ10, kNoiseDeviationQ10, kSpeechDeviationQ10);
  return ((deviationQ10 - kNoiseDeviationQ10) * decayQ16) >> 12;
}

LogEnvelope Level(const Compressor& compressor) {
  return LogEnvelope(std::max(compressor.fastEnvelope, compressor.slowEnvelope));
}

Gains FollowEnvelope(Compressor& compressor, const PeakSquares& peaks, int32_t slowDecayQ16) {
  int64_t& fast = compressor.fastEnvelope;
  int64_t& slow = compressor.slowEnvelope;
  Gains gains{compressor.gainQ16};
  for (size_t block = 0; block < kBlocksPerFrame; ++block) {
    const int64_t peak = peaks[block];
    fast = std::max(fast + ((fast * kFastDecayQ16) >> 16), peak);
    slow += (slow < peak ? (peak - slow) * kSlowAttackQ16 : slow * slowDecayQ16) >> 16;

    // No square exceeds 2^30, so there is at least one leading zero.
    const LogEnvelope level = Level(compressor);
    const int64_t quieter = compressor.table[level.zeros];
    const int64_t louder = compressor.table[level.zeros - 1];
    gains[block + 1] = quieter + (((louder - quieter) * level.fractionQ12) >> 12);
  }
  return gains;
}

// In a pause the fast envelope lies below the slow one and the level hardly varies.
void ApplyGate(Compressor& compressor, Gains& gains) {
  const int32_t pauseQ9 = LogEnvelope(compressor.fastEnvelope).DepthQ9() -
                          Level(compressor).DepthQ9() - compressor.nearEnd.shortTerm.deviationQ10 +
                          kGateOffsetQ9;
  compressor.gate = pauseQ9 < 0 ? 0 : (7 * compressor.gate + pauseQ9) >> 3;
  if (compressor.gate == 0) return;
  const int32_t factorQ8 = kClosedGateGainQ8 + (std::max(kGateClosedQ9 - compressor.gate, 0) >> 5);
  const int64_t lowest = compressor.table[0];
  for (int64_t& gain : std::span(gains).subspan<1>()) {
    gain = lowest + ScaleQ8(gain - lowest, factorQ8);
  }
}

// Lowers the gain until the squared peak times the squared gain stays within full scale.
int64_t LimitGain(int64_t gainQ16, int32_t peakSquare) {
  constexpr int64_t kMaxGainToSquareQ16 = 47453132;  // 2^10 times the root of 2^31.
  const int shift =
      gainQ16 > kMaxGainToSquareQ16 ? 16 - KavrelSpl_NormInt32(SaturateTo<int32_t>(gainQ16)) : 10;
  const int64_t limit = (int64_t{32767} << 22) >> (2 * shift);
  const int64_t peak = (peakSquare >> 12) + 1;
  const auto clips = [&] {
    const int64_t gain = (gainQ16 >> shift) + 1;
    return (gain * gain * peak) >> 13 > limit;
  };
  while (gainQ16 > 0 && clips()) {
    gainQ16 = ScaleQ8(gainQ16, kLimiterStepQ8);
  }
  return gainQ16;
}

void ApplyLimiter(Gains& gains, const PeakSquares& peaks) {
  for (size_t block = 0; block < kBlocksPerFrame; ++block) {
    gains[block + 1] = LimitGain(gains[block + 1], peaks[block]);
  }
  // A reduction starts a block early. Only the first block cannot see its own peak coming.
  for (size_t block = 1; block < kBlocksPerFrame; ++block) {
    gains[block] = std::min(gains[block], gains[block + 1]);
  }
}

// Eight samples times gains of Q16, each below 2^26, saturated: as the high and low 16 bits of a
// gain, gain * sample >> 16 is high * sample + (low * sample >> 16), and the second term, which
// lies within 16 bits, is the unsigned high half of the product less `low` if the sample is
// negative.
__m128i ScaleEight(__m128i samples, __m128i firstGains, __m128i secondGains) {
  const __m128i high =
      _mm_packs_epi32(_mm_srai_epi32(firstGains, 16), _mm_srai_epi32(secondGains, 16));
  const auto lowBits = [](__m128i gains) { return _mm_srai_epi32(_mm_slli_epi32(gains, 16), 16); };
  const __m128i low = _mm_packs_epi32(lowBits(firstGains), lowBits(secondGains));
  const __m128i lowProduct =
      _mm_sub_epi16(_mm_mulhi_epu16(low, samples), _mm_and_si128(low, _mm_srai_epi16(samples, 15)));
  const __m128i highLow = _mm_mullo_epi16(high, samples);
  const __m128i highHigh = _mm_mulhi_epi16(high, samples);
  const auto widened = [](__m128i halves) { return _mm_srai_epi32(halves, 16); };
  const __m128i first = _mm_add_epi32(_mm_unpacklo_epi16(highLow, highHigh),
                                      widened(_mm_unpacklo_epi16(lowProduct, lowProduct)));
  const __m128i second = _mm_add_epi32(_mm_unpackhi_epi16(highLow, highHigh),
                                       widened(_mm_unpackhi_epi16(lowProduct, lowProduct)));
  return _mm_packs_epi32(first, second);
}

// Interpolates the gain from sample to sample.
void ApplyGains(const Gains& gains, std::span<int16_t> frame) {
  const int64_t samplesPerBlock = std::ssize(frame) / int64_t{kBlocksPerFrame};
  for (size_t block = 0; block < kBlocksPerFrame; ++block) {
    int64_t gainQ20 = gains[block] << 4;
    const int64_t stepQ20 = (gains[block + 1] - gains[block]) * (16 / samplesPerBlock);
    const std::span<int16_t> samples = BlockOf(frame, block);
    size_t i = 0;
    // Eight at a time while every gain of the block keeps within 32 bits in Q20.
    constexpr int64_t kWideGain = int64_t{1} << 26;
    const auto inRange = [&](int64_t gain) { return gain >= 0 && gain < kWideGain; };
    if (inRange(gains[block]) && inRange(gains[block + 1]) && samples.size() % 8 == 0) {
      const auto step = static_cast<int32_t>(stepQ20);
      __m128i first = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(gainQ20)),
                                    _mm_setr_epi32(0, step, 2 * step, 3 * step));
      __m128i second = _mm_add_epi32(first, _mm_set1_epi32(4 * step));
      const __m128i leap = _mm_set1_epi32(8 * step);
      for (; i < samples.size(); i += 8) {
        auto* eight = reinterpret_cast<__m128i*>(&samples[i]);
        _mm_storeu_si128(eight, ScaleEight(_mm_loadu_si128(eight), _mm_srai_epi32(first, 4),
                                           _mm_srai_epi32(second, 4)));
        first = _mm_add_epi32(first, leap);
        second = _mm_add_epi32(second, leap);
      }
    }
    for (; i < samples.size(); ++i) {
      samples[i] = SaturateTo<int16_t>(((gainQ20 >> 4) * samples[i]) >> 16);
      gainQ20 += stepQ20;
    }
  }
}

}  // namespace

void KavrelAgc_ResetCompressor(Compressor& compressor, bool fixedGain) {
  compressor = {.fixedGain = fixedGain, .slowEnvelope = fixedGain ? 0 : kAdaptiveStartEnvelope};
}

void KavrelAgc_FeedFarEndDetector(Compressor& compressor, std::span<const int16_t> frame) {
  KavrelAgc_DetectActivity(compressor.farEnd, frame);
}

void KavrelAgc_Compress(Compressor& compressor, const Bands& frame, bool lowLevel) {
  const PeakSquares peaks = MeasurePeaks(frame.low);
  Gains gains = FollowEnvelope(compressor, peaks, SlowDecayQ16(compressor, frame.low, lowLevel));
  ApplyGate(compressor, gains);
  ApplyLimiter(gains, peaks);
  compressor.gainQ16 = gains.back();

  ApplyGains(gains, frame.low);
  if (!frame.high.empty()) {
    ApplyGains(gains, frame.high);
  }
}

}  // namespace kavrel::agc
