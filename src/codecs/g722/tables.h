// The quantiser tables of ITU-T G.722, scaled for 16-bit arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "signal_processing/table_math.h"

namespace kavrel::g722 {

inline constexpr size_t kLowerIntervals = 30;

/// Where each interval of the lower band starts, relative to the step size.
inline constexpr std::array<uint16_t, kLowerIntervals> kDecisionLevelsQ12 = {
    0,   35,  72,  110, 150,  190,  233,  276,  323,  370,  422,  473,  530,  587,  650,
    714, 786, 858, 940, 1023, 1121, 1219, 1339, 1458, 1612, 1765, 1980, 2195, 2557, 2919};

/// The same, filled up to whole vector registers with zeros, which no magnitude is below.
inline constexpr auto kDecisionLevelsQ16 = [] {
  std::array<uint16_t, 32> levels{};
  for (size_t i = 0; i < kLowerIntervals; ++i)
    levels[i] = static_cast<uint16_t>(kDecisionLevelsQ12[i] << 4);
  return levels;
}();

inline constexpr int32_t kHigherDecisionLevelQ12 = 564;

/// The code of each interval, for differences of zero or more and for negative ones.
inline constexpr std::array<std::array<uint8_t, kLowerIntervals>, 2> kLowerCodes = {{
    {61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
     46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32},
    {63, 62, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
     18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4},
}};

/// The difference that a code of 6, 5, 4 or 2 bits stands for, in Q15 of the step size.
inline constexpr std::array<int16_t, 64> kLevels6 = {
    -136,   -136,   -136,  -136,  -24808, -21904, -19008, -16704, -14984, -13512, -12280,
    -11192, -10232, -9360, -8576, -7856,  -7192,  -6576,  -6000,  -5456,  -4944,  -4464,
    -4008,  -3576,  -3168, -2776, -2400,  -2032,  -1688,  -1360,  -1040,  -728,   24808,
    21904,  19008,  16704, 14984, 13512,  12280,  11192,  10232,  9360,   8576,   7856,
    7192,   6576,   6000,  5456,  4944,   4464,   4008,   3576,   3168,   2776,   2400,
    2032,   1688,   1360,  1040,  728,    432,    136,    -432,   -136};
inline constexpr std::array<int16_t, 32> kLevels5 = {
    -280,  -280,  -23352, -17560, -14120, -11664, -9752, -8184, -6864, -5712, -4696,
    -3784, -2960, -2208,  -1520,  -880,   23352,  17560, 14120, 11664, 9752,  8184,
    6864,  5712,  4696,   3784,   2960,   2208,   1520,  880,   280,   -280};
inline constexpr std::array<int16_t, 16> kLevels4 = {0,     -20456, -12896, -8968, -6288, -4240,
                                                     -2584, -1200,  20456,  12896, 8968,  6288,
                                                     4240,  2584,   1200,   0};
inline constexpr std::array<int16_t, 4> kLevels2 = {-7408, -1616, 7408, 1616};

/// By code, in Q11 of an octave.
inline constexpr std::array<int16_t, 16> kLowerLogStepIncrements = {
    -60, 3042, 1198, 538, 334, 172, 58, -30, 3042, 1198, 538, 334, 172, 58, -30, -60};
inline constexpr std::array<int16_t, 4> kHigherLogStepIncrements = {798, -214, 798, -214};

/// 2048 * 2^(i / 32)
inline constexpr auto kInverseLog = MakeGeometricTable<int16_t, 32>(2048, 1.0218971486541166);

}  // namespace kavrel::g722
