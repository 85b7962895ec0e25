#include "audio_device/windows/wave/playout_threshold.h"

namespace kavrel {
namespace {

constexpr int kInitialThresholdMs = 80;
constexpr int kMaxThresholdMs = 150;
constexpr int kInitialFloorMs = 25;
constexpr int kMaxFloorMs = 65;
// The queue counts as on target within this distance of the threshold.
constexpr int kToleranceMs = 9;
constexpr int kLowQueueRaiseMs = 10;

constexpr uint32_t kOnTargetIntervalMs = 10;
constexpr uint32_t kFillingIntervalMs = 5;
constexpr uint32_t kOverfullIntervalMs = 2;

// One raise must have had time to work before the next.
constexpr int kChecksBeforeRaise = 30;
constexpr int kChecksBeforeFall = 2000;
// Head starts: the first fall comes after 3 s rather than 20, and later ones every 11 looks.
constexpr int kChecksAtStart = 1700;
constexpr int kChecksAfterFall = 1990;

// The answers to the first, second and third empty queue in a row.
struct EmptyQueueStep {
  int thresholdRaiseMs;
  int floorRaiseMs;
  int calmChecks;
  const char* label;
};
constexpr EmptyQueueStep kEmptyQueueSteps[] = {
    {15, 10, 50, "er=0, erZero=1"}, {15, 20, 50, "er=0,erZero=2"}, {30, 25, 0, "er=0, erZero=3"}};

}  // namespace

void PlayoutThreshold::Reset() {
  _playBufDelay = kInitialThresholdMs;
  _minPlayBufDelay = kInitialFloorMs;
  _checkIntervalMs = kOnTargetIntervalMs;
  _emptyCount = 0;
  _calmChecks = kChecksAtStart;
  _startingUp = true;
  _trace.DebugInfo("initial playout status: _playBufDelay=%d, _minPlayBufDelay=%d", _playBufDelay,
                   _minPlayBufDelay);
}

void PlayoutThreshold::SetPolicy(AudioDeviceModule::BufferType type, uint16_t fixedMs) {
  _type = type;
  if (type == AudioDeviceModule::kFixedBufferSize) {
    _fixedMs = fixedMs;
  }
}

uint16_t PlayoutThreshold::ThresholdMs() const {
  return _type == AudioDeviceModule::kAdaptiveBufferSize ? static_cast<uint16_t>(_playBufDelay)
                                                         : _fixedMs;
}

bool PlayoutThreshold::NeedsBlock(int32_t queuedMs) {
  ++_calmChecks;
  const int thresholdMs = ThresholdMs();
  if (queuedMs >= thresholdMs + kToleranceMs) {
    if (queuedMs > thresholdMs + kToleranceMs) {
      _emptyCount = 0;
      _checkIntervalMs = kOverfullIntervalMs;
      _trace.Debug("Need to check playout buffer more often (dT=%u, remTimeMS=%d)",
                   _checkIntervalMs, queuedMs);
    }
    return false;
  }

  _checkIntervalMs = kFillingIntervalMs;
  if (queuedMs == 0) {
    AdaptToEmptyQueue();
  } else if (queuedMs < _minPlayBufDelay) {
    AdaptToLowQueue();
  } else {
    _emptyCount = 0;
    if (queuedMs >= thresholdMs - kToleranceMs) {
      _checkIntervalMs = kOnTargetIntervalMs;
    }
  }
  return true;
}

void PlayoutThreshold::AdaptToEmptyQueue() {
  _trace.DebugInfo("playout buffer is empty => we must adapt...");
  if (_calmChecks <= kChecksBeforeRaise) return;
  const EmptyQueueStep& step = kEmptyQueueSteps[_emptyCount];
  _emptyCount = (_emptyCount + 1) % static_cast<int>(std::size(kEmptyQueueSteps));
  _playBufDelay += step.thresholdRaiseMs;
  _minPlayBufDelay += step.floorRaiseMs;
  _calmChecks = step.calmChecks;
  _trace.Debug("New playout states (%s): minPlayBufDelay=%d, playBufDelay=%d", step.label,
               _minPlayBufDelay, _playBufDelay);
}

void PlayoutThreshold::AdaptToLowQueue() {
  if (_calmChecks <= kChecksBeforeRaise) return;
  _playBufDelay += kLowQueueRaiseMs;
  if (!_startingUp) {
    _calmChecks = 0;
  }
  _trace.Debug("Playout threshold is increased: playBufDelay=%d", _playBufDelay);
}

void PlayoutThreshold::FinishCheck(bool coarseEstimate) {
  if (_calmChecks > kChecksBeforeFall) {
    --_playBufDelay;
    _startingUp = false;
    _calmChecks = kChecksAfterFall;
    _trace.Debug("Playout threshold is decreased: playBufDelay=%d", _playBufDelay);
  }
  if (_playBufDelay < _minPlayBufDelay) {
    _playBufDelay = _minPlayBufDelay;
    _trace.Debug("Playout threshold is limited to %d", _playBufDelay);
  }
  if (_playBufDelay > kMaxThresholdMs) {
    _playBufDelay = kMaxThresholdMs;
    _trace.Debug("Playout threshold is limited to %d", _playBufDelay);
  }
  if (_minPlayBufDelay > kMaxFloorMs && !coarseEstimate) {
    _minPlayBufDelay = kMaxFloorMs;
    _trace.Debug("Minimum playout threshold is limited to %d", _minPlayBufDelay);
  }
}

}  // namespace kavrel
