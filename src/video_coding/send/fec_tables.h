// The curves behind the choice of forward error correction. Loss and protection are in 1/255.
#pragma once

#include <cstdint>

namespace kavrel::video {

inline constexpr int kMaxFecRateIndex = 49;
inline constexpr int kMaxFecLoss = 128;
/// From this round-trip time on, retransmissions come too late to take over any of FEC's work.
inline constexpr uint32_t kHighRttMs = 100;

/// The share of a frame's packets, 0 to 127, to spend on FEC. `rateIndex` stands for the frame's
/// size in steps of 5 kbit. Both arguments are limited to their ranges.
int FecProtectionFactor(int rateIndex, int loss);

/// The share of all packets that `fecPackets` recover for `sourcePackets` under independent loss.
int FecRecovery(int sourcePackets, int fecPackets, int loss);

/// The percentage of FEC to keep beside retransmissions.
int FecShareForRtt(uint32_t rttMs);

}  // namespace kavrel::video
