// The compressor's static curve.
#pragma once

#include <array>
#include <cstdint>

namespace kavrel::agc {

/// Entry z is the gain in Q16 for a squared level with z leading zero bits: entry 1 is for full
/// scale, and each further one is for 3 dB less.
using GainTable = std::array<int32_t, 32>;

/// A 3:1 compressor with a soft knee. `targetIndex` is the level, in dB below full scale, to which
/// the analog half brings the signal; with the limiter, all that is louder comes out at the target
/// level. Returns 0, or -1 for a compression gain outside -1..186 dB.
int KavrelAgc_BuildGainTable(GainTable& table, int compressionGaindB, int targetLevelDbfs,
                             bool limiterEnable, int targetIndex);

}  // namespace kavrel::agc
