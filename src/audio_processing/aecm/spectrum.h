// The mobile echo control's fixed-point spectra, and the transforms to and from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "audio_processing/utility/block_framer.h"

namespace kavrel::aecm {

using apm::Block;

inline constexpr size_t kBlockSize = apm::kBlockSamples;
inline constexpr size_t kFftSize = 2 * kBlockSize;
inline constexpr size_t kBins = kBlockSize + 1;

inline constexpr int kUnityQ14 = 1 << 14;

using TimeBuffer = std::array<int16_t, kFftSize>;  ///< Two blocks, the older one first.
using GainsQ14 = std::array<int16_t, kBins>;

/// Each block is scaled up to fill 16 bits: `q` is by how many bits.
struct Magnitudes {
  std::array<uint16_t, kBins> bins{};
  int q = 0;
};

struct Spectrum {
  std::array<int16_t, kBins> re{};
  std::array<int16_t, kBins> im{};
  Magnitudes magnitudes;
};

Spectrum Analyse(const TimeBuffer& samples);

/// Turns spectra back into blocks, by overlap-add.
class Synthesiser {
 public:
  /// The older of the two blocks that the spectrum covers.
  Block Next(const Spectrum& spectrum);

 private:
  Block _overlap{};
};

/// Left for a positive count, right for a negative one; the count may exceed the type's width.
template <typename T>
constexpr T Shifted(T value, int count) {
  constexpr int kWidth = 8 * sizeof(T);
  if (count >= 0) return count < kWidth ? static_cast<T>(value << count) : 0;
  if (-count < kWidth) return value >> -count;
  return std::is_signed_v<T> ? value >> (kWidth - 1) : 0;
}

}  // namespace kavrel::aecm
