#include "audio_device/windows/wave/wave_positions.h"

#include <bit>

#include "audio_device/windows/wave/wave_buffers.h"

namespace kavrel {
namespace {

constexpr uint32_t kHalfRange = 1U << 31;
// A position that falls by more than this (1.3 s) has wrapped rather than jittered.
constexpr int32_t kWrapJumpFrames = 64000;
// A count below this (2 s) may have wrapped just now.
constexpr uint32_t kJustWrappedFrames = 96000;

bool JumpedBack(uint32_t before, uint32_t now) {
  return static_cast<int32_t>(before - now) > kWrapJumpFrames;
}

// The width of a counter that wrapped soon after showing `before`, if that is 16 to 31 bits.
std::optional<int> ShortCounterBits(uint32_t before) {
  if (before <= 1U << 15 || before > kHalfRange) return std::nullopt;
  return static_cast<int>(std::bit_width(before - 1));
}

uint32_t Advance(uint32_t before, uint32_t now) {
  const uint64_t range = now < before ? std::bit_ceil(uint64_t{before}) : 0;
  return static_cast<uint32_t>(range + now - before);
}

}  // namespace

int32_t PlayoutPosition::Update(uint32_t played) {
  if (!JumpedBack(_played, played)) {
    TraceFullWidthWrap(played);
  } else if (const std::optional<int> bits = ShortCounterBits(_played)) {
    _trace->Debug("msecleft() => wrap around occured: %d bits used by sound card)", *bits);
    _written -= 1U << *bits;
  }
  _writtenBefore = _written;
  _played = played;
  return static_cast<int32_t>((_written - played) / kWaveFramesPerMs);
}

// With all 32 bits in use, the unsigned difference is right as it is.
void PlayoutPosition::TraceFullWidthWrap(uint32_t played) const {
  if (_written >= kJustWrappedFrames) return;
  if (_writtenBefore > kHalfRange) {
    _trace->Debug("  msecleft() (wrap around occured after having used all 32 bits)");
  } else if (played > kHalfRange) {
    _trace->Debug("  msecleft() (wrap around occured: correction of output is done)");
  }
}

bool PlayoutClockMonitor::Lags(uint32_t played, int32_t queuedMs, uint32_t nowMs) {
  constexpr int32_t kNearUnderrunMs = 20;
  constexpr uint32_t kPauseMs = 40;
  constexpr int kSettleCount = 100;
  constexpr int64_t kLagLimit = -200;

  if (queuedMs < kNearUnderrunMs || nowMs - _lastTimeMs > kPauseMs) {
    _settleCount = kSettleCount;
  }
  if (JumpedBack(_lastPlayed, played) ||
      (_lastPlayed > kHalfRange && played < kJustWrappedFrames)) {
    // A wrap is not a lag.
    _offsetMs = 0;
  }
  if (played != 0) {
    const uint32_t offsetMs = played / kWaveFramesPerMs - nowMs;
    if (_offsetMs != 0 && _settleCount == 0) {
      const int64_t gainMs = static_cast<int32_t>(offsetMs - static_cast<uint32_t>(_offsetMs));
      _gain = _gain * 990 / 1000 + 10 * gainMs;
    }
    _offsetMs = static_cast<int32_t>(offsetMs);
  }
  if (_settleCount > 0) {
    --_settleCount;
  }
  _lastTimeMs = nowMs;
  _lastPlayed = played;

  if (_gain >= kLagLimit) return false;
  _gain = 0;
  return true;
}

void RecordingPosition::Reset(uint32_t position) {
  _read = position;
  _recorded = position;
  _wrapCount = 0;
}

std::optional<int32_t> RecordingPosition::Update(uint32_t recorded) {
  constexpr int kMaxWrapCount = kWaveBufferCount;
  constexpr int32_t kMaxDelayMs = kWaveBufferCount * kDeviceBlockMs;

  if (JumpedBack(_recorded, recorded)) {
    FollowShortCounter(recorded);
  }
  const bool straddles = _wrapCount <= kMaxWrapCount && StraddlesWrap(recorded);
  _recorded = recorded;
  if (straddles) {
    ++_wrapCount;
    return static_cast<int32_t>((recorded - _read) / kWaveFramesPerMs);
  }

  const int32_t delayMs =
      static_cast<int32_t>(recorded - _read) / static_cast<int32_t>(kWaveFramesPerMs);
  if (delayMs < 0 || delayMs > kMaxDelayMs || _wrapCount > kMaxWrapCount) {
    Tracer(kTraceUtility).Warning("msec_read error (res %d wrapCounter %d)", delayMs, _wrapCount);
    return std::nullopt;
  }
  _wrapCount = 0;
  return delayMs;
}

void RecordingPosition::FollowShortCounter(uint32_t recorded) {
  const Tracer trace(kTraceUtility);
  trace.Debug("WRAP 1 (recDifference =%d)", static_cast<int32_t>(_recorded - recorded));
  if (const std::optional<int> bits = ShortCounterBits(_recorded)) {
    _read -= 1U << *bits;
    ++_wrapCount;
  } else {
    trace.Warning("AEC (_rec_samples_old %d recSamples %d)", static_cast<int32_t>(_recorded),
                  static_cast<int32_t>(recorded));
  }
}

bool RecordingPosition::StraddlesWrap(uint32_t recorded) const {
  if (recorded >= kJustWrappedFrames) return false;
  if (_recorded > kHalfRange) {
    _trace.Debug("WRAP 2 (_rec_samples_old %d recSamples %u)", static_cast<int32_t>(_recorded),
                 recorded);
    return true;
  }
  if (_read > kHalfRange) {
    _trace.Debug("WRAP 3 (readSamples %d recSamples %u)", static_cast<int32_t>(_read), recorded);
    return true;
  }
  return false;
}

int32_t ClockDrift::ClockDriftSamples(uint32_t played, uint32_t recorded) {
  const uint32_t drift = Advance(_played, played) - Advance(_recorded, recorded);
  _played = played;
  _recorded = recorded;
  return static_cast<int32_t>(drift);
}

}  // namespace kavrel
