// G.722's quadrature mirror filters, which turn two samples at 16 kHz into one sample of each band
// and back. They work on blocks, so that the delay line moves once a block and not once a sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel::g722 {

struct BandSamples {
  int16_t lower;
  int16_t higher;
};

/// One object serves one direction.
class FilterBank {
 public:
  static constexpr size_t kTaps = 24;
  static constexpr size_t kMaxPairs = 160;

  /// Reads two samples for each of at most kMaxPairs elements of `bands`.
  void Split(const int16_t* speech, std::span<BandSamples> bands);

  /// Writes two samples for each of at most kMaxPairs elements of `bands`, which hold 15-bit
  /// values.
  void Merge(std::span<const BandSamples> bands, int16_t* speech);

 private:
  static constexpr size_t kHistory = kTaps - 2;

  void KeepHistory(size_t pairs);

  std::array<int16_t, kHistory + 2 * kMaxPairs> _line{};
};

}  // namespace kavrel::g722
