/*
 * Builds the 256-point analysis window on first use and shares that one copy from then on. Between
 * knots a warped sine is scaled by a smoothly changing ratio, so that it meets the knot values,
 * and a correction then brings the sum to 1.
 */
#include "codecs/xuno/dsp/lpc_window.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace kavrel::xuno {
namespace {

struct Knot {
  int index;
  double value;
};

// Indices must rise from 0 to 255. The last two are adjacent, so the loop between knots never
// divides by WarpedSine(255), which is sin(pi).
constexpr Knot kKnots[] = {
    {0, 0},           {1, 1e-08},        {2, 4e-08},        {3, 1e-07},        {10, 2.18e-06},
    {50, 0.00023946}, {100, 0.00195799}, {150, 0.00600973}, {200, 0.00949098}, {201, 0.00949294},
    {202, 0.0094902}, {230, 0.00692787}, {254, 0.0003932},  {255, 0.00015881},
};

double WarpedSine(int index) {
  const double t = (index + 1) / 256.0;
  return std::sin(std::numbers::pi * (0.02 * t + 0.98 * t * t * t));
}

double Sum(const LpcWindow& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

/// A warped sine, bent smoothly through the knots and swollen between them until the sum is 1.
LpcWindow MakeWindow() {
  LpcWindow window{};
  LpcWindow swell{};
  for (size_t i = 1; i < std::size(kKnots); ++i) {
    const Knot from = kKnots[i - 1];
    const Knot to = kKnots[i];
    for (int n = from.index + 1; n < to.index; ++n) {
      const double t = static_cast<double>(n - from.index) / (to.index - from.index);
      window[n] = WarpedSine(n) * std::lerp(from.value / WarpedSine(from.index),
                                            to.value / WarpedSine(to.index), t * t * (3 - 2 * t));
      // Zero in value and slope at both knots, so the correction leaves the knots where they are.
      swell[n] = window[n] * t * t * (1 - t) * (1 - t);
    }
    window[to.index] = to.value;
  }

  const double amount = (1 - Sum(window)) / Sum(swell);
  for (size_t n = 0; n < window.size(); ++n) window[n] += amount * swell[n];
  return window;
}

}  // namespace

const LpcWindow& SharedLpcWindow() {
  static const LpcWindow window = MakeWindow();
  return window;
}

}  // namespace kavrel::xuno
