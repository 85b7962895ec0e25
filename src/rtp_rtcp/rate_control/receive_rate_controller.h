// Turns the congestion detector's verdicts into the bitrate that we ask the sender to respect: it
// grows while the path is calm, falls below the incoming rate on over-use, and holds while the
// queues drain. Its owner locks it.
#pragma once

#include <cstdint>
#include <optional>

#include "rtp_rtcp/rate_control/rate_control_types.h"

namespace kavrel {

class ReceiveRateController {
 public:
  void Reset() { *this = {}; }

  /// Stores the input for the next estimate. An over-use is kept until that has acted on it.
  RateControlRegion Feed(const RateControlInput& input, bool& firstOverUse, int64_t nowMs);

  /// Acts on the stored input, if there is a new one, and returns the rate in bit/s.
  uint32_t NextEstimate(uint32_t roundTripTimeMs, int64_t nowMs);

 private:
  enum class State { kHold, kIncrease, kDecrease };

  /// The incoming rates at which the path was over-used.
  struct Capacity {
    float Deviation() const;
    void Update(float incomingKbps);

    std::optional<float> averageKbps;
    float variance = 0.4F;  ///< Relative to the average.
  };

  void InitializeFrom(uint32_t incomingBitRate, int64_t nowMs);
  void ChangeState(int64_t nowMs);
  void Increase(uint32_t roundTripTimeMs, int64_t nowMs);
  void Decrease(int64_t nowMs);
  void LeaveRegionIfExceeded();
  double IncreaseFactor(uint32_t reactionTimeMs, int64_t nowMs) const;
  void AdoptIfPlausible(uint32_t bitRate);
  float Beta() const;
  float IncomingKbps() const;

  uint32_t _currentBitRate = 30'000'000;
  bool _initializedBitRate = false;
  std::optional<int64_t> _firstIncomingEstimateMs;

  RateControlInput _currentInput;
  bool _updated = false;

  State _state = State::kHold;
  RateControlRegion _region = RateControlRegion::kMaxUnknown;
  uint32_t _maxHoldRate = 0;
  Capacity _capacity;

  std::optional<int64_t> _lastBitRateChangeMs;
  std::optional<int64_t> _lastEstimateMs;
  float _avgChangePeriod = 1000;  ///< Between estimates, in ms.
};

}  // namespace kavrel
