// Converts 10 ms blocks between rates.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "signal_processing/resampler.h"

namespace kavrel {

/// Carries one stream. Calls from several threads take turns.
class ACMResampler {
 public:
  /// 10 ms at 48 kHz.
  static constexpr int kMaxSamplesPerChannel = 480;

  /// Returns the samples per channel written, or -1.
  [[nodiscard]] int16_t Resample10Msec(const int16_t* in, int32_t inFreqHz, int16_t* out,
                                       int32_t outFreqHz, uint8_t channels);

 private:
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  Resampler _resampler;
};

}  // namespace kavrel
