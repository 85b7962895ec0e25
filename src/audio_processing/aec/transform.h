// The echo canceller's buffers and its 128-point transform (defined as in utility/real_fft.h).
#pragma once

#include <array>
#include <cstddef>

#include "audio_processing/utility/block_framer.h"
#include "audio_processing/utility/float4.h"
#include "audio_processing/utility/table_formulas.h"

namespace kavrel::aec {

using apm::Block;
using apm::Float4;

inline constexpr size_t kBlockSize = apm::kBlockSamples;
inline constexpr size_t kFftSize = 2 * kBlockSize;
inline constexpr size_t kBins = kBlockSize + 1;
inline constexpr size_t kPartitions = 12;  ///< The filter is this many blocks long.

/// Undoes the gain of a forward and an inverse transform.
inline constexpr float kInverseScale = 2.0F / kFftSize;

/// Keeps a divisor, or the argument of a logarithm, away from zero.
inline constexpr float kTiny = 1e-10F;

using Bins = std::array<float, kBins>;
using FloatBlock = std::array<float, kBlockSize>;

/// Two blocks of samples, the older one first, or their packed spectrum.
using FftBuffer = std::array<float, kFftSize>;

/// Four such buffers side by side, which are transformed in the time of one.
using FftBatch = std::array<Float4, kFftSize>;

struct Spectrum {
  float Power(size_t bin) const { return re[bin] * re[bin] + im[bin] * im[bin]; }

  Bins re{};
  Bins im{};
};

/// The square root of a Hann window: applied before and after, overlapping blocks sum to one.
inline constexpr auto kWindow = apm::MakeTable<float, kFftSize>(
    [](size_t i) { return SineOfTurns(static_cast<double>(i) / (2 * kFftSize)); });

/// These round exactly as the general transform of utility/real_fft.h does. One signal alone goes
/// by utility/lane_fft.h.
void KavrelAec_RdftForward128(FftBatch& batch);
void KavrelAec_RdftForward128(FftBuffer& buffer);
void KavrelAec_RdftInverse128(FftBatch& batch);
void KavrelAec_RdftInverse128(FftBuffer& buffer);

/// Transforms `batch` back, keeps only the first half of the block (times kInverseScale, the second
/// half cleared), transforms that forward again and adds it to `sum`: to the very bits of doing
/// those steps one by one. `batch` serves as work space and holds nothing useful afterwards.
void KavrelAec_AddFirstHalf128(FftBatch& batch, FftBatch& sum);

Spectrum Unpack(const FftBatch& batch, int lane);
/// The spectra of the first lanes, as many as `spectra` has, at once. Built for two and for four.
template <size_t kCount>
void UnpackLanes(const FftBatch& batch, const std::array<Spectrum*, kCount>& spectra);
/// The spectra of all four lanes at once.
std::array<Spectrum, Float4::kLanes> UnpackAll(const FftBatch& batch);
FftBuffer Pack(const Spectrum& spectrum);

}  // namespace kavrel::aec
