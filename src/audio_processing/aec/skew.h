// Compensates the drift between the capture clock and the render clock by resampling the far end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kavrel::aec {

/// The mean drift per frame, in device samples, with outliers left out; none when all are outliers.
std::optional<float> EstimateDrift(std::span<const int32_t> rawSkews, int deviceRateHz);

/// The drift is estimated once, from four seconds of the caller's raw values.
class KavrelAecSkew {
 public:
  KavrelAecSkew(int deviceRateHz, int bandRateHz);

  /// Takes the raw value of one capture call. False on the one call at which the estimate fails.
  bool Update(int32_t rawSkew, int samplesPerCall);

  bool NeedsResampling() const;

  /// Interpolates at most 160 samples linearly. The result is valid until the next call.
  std::span<const int16_t> Resample(std::span<const int16_t> samples);

 private:
  static constexpr int kSettlingCalls = 25;
  static constexpr size_t kRawValues = 400;
  static constexpr size_t kMaxInputSamples = 160;

  int _deviceRateHz;
  float _deviceSamplesPerSample;
  int _settlingCallsLeft = kSettlingCalls;
  std::array<int32_t, kRawValues> _rawSkews{};
  size_t _rawCount = 0;
  std::optional<float> _drift;
  float _skew = 0;  ///< The relative excess of the render clock.

  float _position = 0;
  int16_t _lastInput = 0;
  std::array<int16_t, 2 * kMaxInputSamples> _output{};
};

}  // namespace kavrel::aec
