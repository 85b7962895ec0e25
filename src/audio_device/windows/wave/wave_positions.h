// Turns the positions that a Wave driver reports into delays and clock drift. Positions count
// 48 kHz frames, in a counter whose width is the driver's secret: anything from 16 to 32 bits.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/trace.h"

namespace kavrel {

/// How far the frames written are ahead of the frames played.
class PlayoutPosition {
 public:
  explicit PlayoutPosition(const Tracer& trace) : _trace(&trace) {}

  void AddWritten(uint32_t frames) { _written += frames; }
  /// Takes the driver's position and returns the queued audio in ms.
  int32_t Update(uint32_t played);

  uint32_t Written() const { return _written; }
  uint32_t Played() const { return _played; }

 private:
  void TraceFullWidthWrap(uint32_t played) const;

  const Tracer* _trace;
  uint32_t _written = 0;
  /// As of the last Update.
  uint32_t _writtenBefore = 0;
  uint32_t _played = 0;
};

/// Watches for a driver whose position keeps falling behind the system clock, which makes the queue
/// look longer than it is.
class PlayoutClockMonitor {
 public:
  /// True each time the lag has built up anew.
  bool Lags(uint32_t played, int32_t queuedMs, uint32_t nowMs);

 private:
  /// A leaky sum of the position's gains on the clock, in tenths of a ms.
  int64_t _gain = 0;
  /// The last position minus the clock, in ms; 0 while unknown.
  int32_t _offsetMs = 0;
  /// Looks to let pass, after a start, a pause or a near underrun, before believing the position.
  int _settleCount = 20;
  uint32_t _lastTimeMs = 0;
  uint32_t _lastPlayed = 0;
};

/// How far the frames recorded are ahead of the frames read.
class RecordingPosition {
 public:
  explicit RecordingPosition(const Tracer& trace) : _trace(trace) {}

  /// Declares everything up to `position` read.
  void Reset(uint32_t position);
  void AddRead(uint32_t frames) { _read += frames; }
  /// Takes the driver's position and returns the unread audio in ms, or nothing if that is past
  /// belief; the caller should then Reset.
  std::optional<int32_t> Update(uint32_t recorded);

  uint32_t Recorded() const { return _recorded; }

 private:
  void FollowShortCounter(uint32_t recorded);
  bool StraddlesWrap(uint32_t recorded) const;

  const Tracer& _trace;
  uint32_t _read = 0;
  uint32_t _recorded = 0;
  /// The updates in a row that found the two counts on different sides of a wrap.
  int _wrapCount = 0;
};

/// The frames played minus the frames recorded between two calls.
class ClockDrift {
 public:
  int32_t ClockDriftSamples(uint32_t played, uint32_t recorded);

 private:
  uint32_t _played = 0;
  uint32_t _recorded = 0;
};

}  // namespace kavrel
