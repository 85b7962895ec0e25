/*
 * Feed stores the detector's verdict with the measured rate, and NextEstimate uses each stored
 * input once to raise, lower or hold the estimate. Over-use leads to a decrease, after which the
 * state is hold; the next normal verdict starts the growth again. The rates measured at decreases
 * form the capacity, and the region derived from it sets how fast the estimate grows and how deep
 * it falls.
 */
#include "rtp_rtcp/rate_control/receive_rate_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/trace.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr uint32_t kMinBitRate = 30'000;
constexpr uint32_t kIncreaseStepBps = 1000;
constexpr int64_t kInitialMeasurementMs = 1000;
// What the encoder needs to follow a new rate.
constexpr uint32_t kEncoderReactionMs = 300;

constinit const Tracer trace(kTraceRtpRtcp);

}  // namespace

float ReceiveRateController::Capacity::Deviation() const {
  return std::sqrt(variance * averageKbps.value_or(0));
}

void ReceiveRateController::Capacity::Update(float incomingKbps) {
  constexpr float kWeight = 0.05F;
  const float average =
      averageKbps ? (1 - kWeight) * *averageKbps + kWeight * incomingKbps : incomingKbps;
  // The error is zero for the first rate, which becomes the average itself. Dividing its square by
  // the average makes the variance relative: at 1000 kbps a variance of 0.4 is a deviation of 20
  // kbps.
  const float error = average - incomingKbps;
  variance = (1 - kWeight) * variance + kWeight * error * error / std::max(average, 1.0F);
  variance = std::clamp(variance, 0.4F, 2.5F);
  averageKbps = average;
}

RateControlRegion ReceiveRateController::Feed(const RateControlInput& input, bool& firstOverUse,
                                              int64_t nowMs) {
  const bool wasOverUsing = _currentInput.usage == LinkUsage::kOverUsing;
  firstOverUse = !wasOverUsing && input.usage == LinkUsage::kOverUsing;
  if (!_initializedBitRate) InitializeFrom(input.incomingBitRate, nowMs);

  _currentInput = input;
  // Only the verdict of an unused over-use survives; the rate and the noise are already those of
  // the new input.
  if (_updated && wasOverUsing) {
    _currentInput.usage = LinkUsage::kOverUsing;
  } else {
    _updated = true;
    trace.Stream("BWE: Incoming rate = %u kbps", input.incomingBitRate / 1000);
  }
  return _region;
}

// The estimate starts from the incoming rate, once that has been measured for long enough.
void ReceiveRateController::InitializeFrom(uint32_t incomingBitRate, int64_t nowMs) {
  if (incomingBitRate == 0) return;
  // The first rate above zero only starts the clock. A later one is adopted when more than 1000 ms
  // have passed.
  if (!_firstIncomingEstimateMs) {
    _firstIncomingEstimateMs = nowMs;
  } else if (nowMs - *_firstIncomingEstimateMs > kInitialMeasurementMs) {
    _currentBitRate = incomingBitRate;
    _initializedBitRate = true;
  }
}

uint32_t ReceiveRateController::NextEstimate(uint32_t roundTripTimeMs, int64_t nowMs) {
  if (!_updated) return _currentBitRate;
  _updated = false;
  // The first call has no predecessor and counts as a period of 0, which takes the average from
  // 1000 to 900 ms.
  const auto periodMs = static_cast<float>(nowMs - _lastEstimateMs.value_or(nowMs));
  _avgChangePeriod = 0.9F * _avgChangePeriod + 0.1F * periodMs;
  _lastEstimateMs = nowMs;

  ChangeState(nowMs);
  switch (_state) {
    case State::kHold: _maxHoldRate = std::max(_maxHoldRate, _currentInput.incomingBitRate); break;
    case State::kIncrease: Increase(roundTripTimeMs, nowMs); break;
    case State::kDecrease: Decrease(nowMs); break;
  }
  return _currentBitRate;
}

void ReceiveRateController::ChangeState(int64_t nowMs) {
  if (_currentInput.usage == LinkUsage::kOverUsing) {
    _state = State::kDecrease;
  } else if (_currentInput.usage == LinkUsage::kUnderUsing) {
    _state = State::kHold;
  } else if (_state == State::kHold) {
    _state = State::kIncrease;
    // Restarts the growth clock, so the time spent in hold does not count. The increase that
    // follows at once has an exponent of 0 and adds just the fixed step.
    _lastBitRateChangeMs = nowMs;
  }
}

void ReceiveRateController::Increase(uint32_t roundTripTimeMs, int64_t nowMs) {
  LeaveRegionIfExceeded();
  const uint32_t reactionTimeMs = SaturateTo<uint32_t>(std::round(double{_avgChangePeriod}) +
                                                       roundTripTimeMs + kEncoderReactionMs);
  const double alpha = IncreaseFactor(reactionTimeMs, nowMs);
  trace.Stream("BWE: _avgChangePeriod = %f ms; RTT = %u ms", _avgChangePeriod, roundTripTimeMs);
  uint32_t bitRate = SaturateTo<uint32_t>(std::floor(_currentBitRate * alpha) + kIncreaseStepBps);

  // While the queues drained, the path showed what it can carry: jump to just below that.
  const float drainRate = Beta() * static_cast<float>(_maxHoldRate);
  if (drainRate > static_cast<float>(bitRate)) {
    _currentBitRate = bitRate = SaturateTo<uint32_t>(drainRate);
    _region = RateControlRegion::kNearMax;
    _capacity.averageKbps = drainRate / 1000;
  } else {
    AdoptIfPlausible(bitRate);
  }
  _maxHoldRate = 0;
  trace.Stream("BWE: Increase rate to currentBitRate = %u kbps", bitRate / 1000);
  _lastBitRateChangeMs = nowMs;
}

void ReceiveRateController::LeaveRegionIfExceeded() {
  if (!_capacity.averageKbps) return;
  // With an average of 1000 kbps and a deviation of 20, more than 1050 means kAboveMax, and more
  // than 1060 discards the average as outdated.
  const float excessKbps = IncomingKbps() - *_capacity.averageKbps;
  if (excessKbps > 3 * _capacity.Deviation()) {
    _region = RateControlRegion::kMaxUnknown;
    _capacity.averageKbps.reset();
  } else if (excessKbps > 2.5F * _capacity.Deviation()) {
    _region = RateControlRegion::kAboveMax;
  }
}

// Growth is slower the longer an over-use would take to be noticed and corrected.
double ReceiveRateController::IncreaseFactor(uint32_t reactionTimeMs, int64_t nowMs) const {
  constexpr double kMsPerNoiseVariance = 6.152433425160698;
  // A risk of 0 gives a factor of about 1.021 a second. A high risk pushes it towards 1.001, and a
  // low one towards 1.0417 at most.
  const double riskMs = 0.85 * reactionTimeMs - 800 + kMsPerNoiseVariance * _currentInput.noiseVar;
  double alpha = std::clamp(1.001 + 0.0407 / (1 + std::exp(0.0025 * riskMs)), 1.001, 1.3);
  trace.Stream("BWE: alpha = %f", alpha);

  // That is the factor for one second.
  if (_lastBitRateChangeMs) {
    alpha = std::pow(alpha, static_cast<double>(nowMs - *_lastBitRateChangeMs) / 1000);
  }
  // Only the part above 1 is scaled: 1.02 becomes 1.01 near the maximum and 1.06 when it is
  // unknown.
  if (_region == RateControlRegion::kNearMax) return 1 + (alpha - 1) / 2;
  if (_region == RateControlRegion::kMaxUnknown) return 1 + (alpha - 1) * 3;
  return alpha;
}

void ReceiveRateController::Decrease(int64_t nowMs) {
  // With less than this coming in, the floor itself is proposed, and the region and the capacity
  // stay as they are.
  uint32_t bitRate = kMinBitRate;
  if (_currentInput.incomingBitRate >= kMinBitRate) {
    bitRate = SaturateTo<uint32_t>(std::round(double{Beta()} * _currentInput.incomingBitRate));
    // The incoming rate can lie well above the estimate, and a decrease must not raise it. The
    // known capacity is tried first, and the old estimate is the upper bound.
    if (bitRate > _currentBitRate) {
      if (_region != RateControlRegion::kMaxUnknown && _capacity.averageKbps) {
        bitRate = SaturateTo<uint32_t>(std::round(double{Beta()} * *_capacity.averageKbps * 1000));
      }
      bitRate = std::min(bitRate, _currentBitRate);
    }
    _region = RateControlRegion::kNearMax;
    // A limit far below the old ones belongs to a different path.
    if (_capacity.averageKbps.value_or(0) - 3 * _capacity.Deviation() > IncomingKbps()) {
      _capacity.averageKbps.reset();
    }
    _capacity.Update(IncomingKbps());
    trace.Stream("BWE: Decrease rate to currentBitRate = %u kbps", bitRate / 1000);
  }
  _state = State::kHold;
  _lastBitRateChangeMs = nowMs;
  AdoptIfPlausible(bitRate);
}

// An estimate far above what the sender really sends would rest on nothing. Low rates are exempt,
// so that a call can start.
void ReceiveRateController::AdoptIfPlausible(uint32_t bitRate) {
  // An incoming rate of 1000000 allows estimates up to 1500000. A refused value leaves the old
  // estimate in force.
  const uint32_t incoming = _currentInput.incomingBitRate;
  const bool lowRate = incoming <= 100'000 && bitRate <= 150'000;
  if (lowRate || bitRate <= 1.5 * incoming) _currentBitRate = bitRate;
}

// The share of the measured rate that a decrease keeps: more when the limit is well known.
float ReceiveRateController::Beta() const {
  return _region == RateControlRegion::kNearMax ? 0.95F : 0.9F;
}

float ReceiveRateController::IncomingKbps() const {
  return static_cast<float>(_currentInput.incomingBitRate) / 1000;
}

}  // namespace kavrel
