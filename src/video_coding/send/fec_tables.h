// How much FEC a loss rate calls for, and how much of the loss it repairs. Losses and protection
// factors are in 1/255 of the packets.
#pragma once

namespace kavrel::video {

inline constexpr int kMaxFecRateIndex = 49;
inline constexpr int kMaxFecLoss = 128;
inline constexpr int kMaxFecGroupPackets = 24;
inline constexpr int kFullFecRttMs = 100;

/// The protection factor, at most 127. It never falls with the loss (0 to kMaxFecLoss) or with the
/// rate index (0 to kMaxFecRateIndex), which counts 5 kbit of a frame.
int FecProtectionFactor(int rateIndex, int loss);

/// The part of `loss` that an ideal code with these packet counts, both at least 1, recovers.
int FecRecovery(int sourcePackets, int fecPackets, int loss);

/// The percentage of FEC that is worth keeping when lost packets can also be sent again within
/// `rttMs`, which is below kFullFecRttMs.
int FecPercentForRtt(int rttMs);

}  // namespace kavrel::video
