// Noise with the spectrum and level of a given signal: a random excitation through the all-pole
// filter that linear prediction finds.
#pragma once

#include <array>
#include <cstdint>

#include "jitter_buffer/signal/speech_buffer.h"

namespace kavrel::tesva {

/// White noise with a deviation of 1 in Q13, read from a table with a stride that changes from one
/// vector to the next. The same in every instance, so that both channels of a pair get the same.
class RandomVector {
 public:
  void Generate(Samples out);

 private:
  uint32_t _seed = 777;
  uint32_t _seedIncrement = 1;
};

class NoiseModel {
 public:
  static constexpr int kMaxOrder = 8;
  static constexpr int kMaxResidualLength = 128;

  /// Silent until it is fitted.
  explicit NoiseModel(int order) : _order(order) {}

  /// Takes the spectrum of `signal`, the level of its last `residualLength` samples, and its end as
  /// the filter's state. Without a stable filter the result is false and the spectrum flat.
  [[nodiscard]] bool Fit(ConstSamples signal, int residualLength);

  /// Of what the filter could not predict in those last samples.
  int64_t ResidualEnergy() const { return _residualEnergy; }

  /// Turns up to kMaxLag values of a RandomVector into as many samples.
  void Generate(ConstSamples random, Samples out);

 private:
  int _order;
  std::array<int16_t, kMaxOrder + 1> _coefficientsQ12{};
  std::array<int16_t, kMaxOrder> _state{};
  int64_t _residualEnergy = 0;
  int64_t _amplitudeQ8 = 0;
};

}  // namespace kavrel::tesva
