// The playout decision: from the state of the buffer to what the next 10 ms should be.
#pragma once

#include <cstdint>
#include <optional>

#include "jitter_buffer/control/automode.h"
#include "jitter_buffer/instruction.h"
#include "jitter_buffer/stereo_link.h"

namespace kavrel::tesva {

/// Which kind of comfort noise has been playing since the last speech packet.
enum class CngState { kNone, kFromSid, kFromDecoder };

struct Situation {
  struct NextPacket {
    uint32_t timestamp = 0;
    bool isSid = false;
  };

  SampleRate rate;
  KavrelTesva_PlayoutMode playoutMode = kTesvaPlayoutNormal;
  int extraDelayMs = 0;

  Mode previousMode = Mode::kNormal;
  bool streamStarted = false;  ///< A packet of this stream has been played.
  uint32_t playedOutTimestamp = 0;
  std::optional<NextPacket> packet;
  bool toneDue = false;

  int packetSizeSamples = 0;
  int bufferedSamples = 0;  ///< In packets and decoded.
  CngState cngState = CngState::kNone;
  uint32_t cngPlayedTimestamps = 0;  ///< Filled with concealment or noise since the last packet.
  int64_t noOfExpands = 0;           ///< Consecutive orders to expand.
};

Decision Decide(const Situation& situation, const Automode& automode);

/// The decision of a stereo slave that would have decided `own` by itself.
Decision FollowMaster(Decision own, const Situation& situation,
                      const KavrelTesva_MasterSlaveInfo& master);

constexpr bool IsTimeScaling(Decision decision) {
  return decision == Decision::kAccelerate || decision == Decision::kPreemptiveExpand;
}

}  // namespace kavrel::tesva
