// Four floats that are computed on together, in one SIMD register.
#pragma once

#include <cstring>

namespace kavrel::apm {

struct Float4 {
  static constexpr int kLanes = 4;

  /// No more than a float's alignment is asked for, because the 32-bit Windows heap gives only 8.
  // NOLINTNEXTLINE(modernize-use-using): an alias cannot lower the alignment.
  typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float)), aligned(alignof(float))));

  static Float4 Of(float a, float b, float c, float d) { return {Lanes{a, b, c, d}}; }

  static Float4 Load(const float* four) {
    Float4 value;
    std::memcpy(&value.lanes, four, sizeof(value.lanes));
    return value;
  }

  void Store(float* four) const { std::memcpy(four, &lanes, sizeof(lanes)); }

  float operator[](int lane) const { return lanes[lane]; }
  float Sum() const { return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]); }

  friend Float4 operator+(Float4 a, Float4 b) { return {a.lanes + b.lanes}; }
  friend Float4 operator-(Float4 a, Float4 b) { return {a.lanes - b.lanes}; }
  friend Float4 operator*(Float4 a, Float4 b) { return {a.lanes * b.lanes}; }
  friend Float4 operator*(Float4 a, float b) { return {a.lanes * b}; }
  Float4& operator+=(Float4 other) { return *this = *this + other; }

  Lanes lanes;
};
static_assert(alignof(Float4) == alignof(float));

}  // namespace kavrel::apm
