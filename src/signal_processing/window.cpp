#include "signal_processing/window.h"

#include <algorithm>

#include "signal_processing/table_math.h"

namespace kavrel {
namespace {

constexpr int kPositionBits = 22;
constexpr int kTableSize = 256;

constexpr auto kRisingHannQ14 = MakeRoundedTable<int16_t, kTableSize>([](double i) {
  const double sine = SineOfTurns((i + 1) / (4 * kTableSize));
  return 16384 * sine * sine;
});

}  // namespace

int32_t KavrelSpl_HannWindow(int16_t* out, int length) {
  if (length <= 0) return 0;
  const int32_t step = (kTableSize << kPositionBits) / length;
  // Starting half an entry back (a quarter for long windows) rounds to the nearest entry.
  int32_t position = -(1 << (length <= 2 * kTableSize ? kPositionBits - 1 : kPositionBits - 2));
  for (int i = 0; i < length; ++i) {
    position += step;
    out[i] = kRisingHannQ14[static_cast<size_t>(std::max(position, 0) >> kPositionBits)];
  }
  return step;
}

}  // namespace kavrel
