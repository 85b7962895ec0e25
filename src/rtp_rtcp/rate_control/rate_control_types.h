// What the congestion detector and the receive rate controller tell each other.
#pragma once

#include <cstdint>

namespace kavrel {

enum class LinkUsage {
  kNormal = 0,
  kOverUsing = 1,   ///< Queues on the path are growing.
  kUnderUsing = 2,  ///< They are draining.
};

/// Where the rate stands against the most that the path was seen to carry.
enum class RateControlRegion { kNearMax = 0, kAboveMax = 1, kMaxUnknown = 2 };

struct RateControlInput {
  LinkUsage usage = LinkUsage::kNormal;
  uint32_t incomingBitRate = 0;  ///< In bit/s.
  double noiseVar = 1.0;         ///< In ms^2.
};

}  // namespace kavrel
