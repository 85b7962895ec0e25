// Decides how much audio to keep queued in a Wave output device: as little as the machine allows.
// The threshold jumps up when the queue runs low and creeps down while it does not.
#pragma once

#include <cstdint>

#include "orvane/audio_device.h"
#include "platform/trace.h"

namespace kavrel {

/// All times are in ms. Each look at the queue is one NeedsBlock and one FinishCheck.
class PlayoutThreshold {
 public:
  explicit PlayoutThreshold(const Tracer& trace) : _trace(trace) {}

  /// For a new stream. The policy stays.
  void Reset();
  void SetPolicy(AudioDeviceModule::BufferType type, uint16_t fixedMs);
  AudioDeviceModule::BufferType Type() const { return _type; }

  uint16_t ThresholdMs() const;
  int AdaptiveMs() const { return _playBufDelay; }
  int FloorMs() const { return _minPlayBufDelay; }
  void SetFloorMs(int floorMs) { _minPlayBufDelay = floorMs; }
  /// How long to wait before the next look.
  uint32_t CheckIntervalMs() const { return _checkIntervalMs; }

  bool NeedsBlock(int32_t queuedMs);
  /// The floor is capped unless the queue is measured coarsely, by counting buffers.
  void FinishCheck(bool coarseEstimate);

 private:
  void AdaptToEmptyQueue();
  void AdaptToLowQueue();

  const Tracer& _trace;
  AudioDeviceModule::BufferType _type = AudioDeviceModule::kAdaptiveBufferSize;
  uint16_t _fixedMs = 80;
  int _playBufDelay = 80;
  int _minPlayBufDelay = 20;
  uint32_t _checkIntervalMs = 10;
  /// How often in a row the queue was found empty.
  int _emptyCount = 0;
  /// The looks since the last adaptation, give or take a head start.
  int _calmChecks = 0;
  bool _startingUp = false;
};

}  // namespace kavrel
