/*
 * Queues the far-end signal and decides how much of it must be in stock before processing starts.
 * AdvanceStartup judges the latest sound card delay on each call until the readings agree or time
 * runs out, derives a target fill from them, and ends the startup once the queue reaches it.
 */
#include "audio_processing/utility/far_end_buffer.h"

#include <algorithm>
#include <cstdlib>

namespace kavrel::apm {
namespace {

constexpr int kMaxDelayMs = 500;
constexpr int kCaptureFrameMs = 10;  // The frame being processed has itself waited this long.

constexpr int kMinToleranceMs = 8;
constexpr int kStableEnoughMs = 50;
constexpr int kGiveUpMs = 500;
constexpr int kMaxStartFrames = 50;
constexpr int kMaxRewindSamples = 10 * kFrameSamples;

// Within a fifth of the reading, or within the minimum tolerance.
bool IsStable(int firstMs, int readingMs) {
  const int deviationMs = std::abs(firstMs - readingMs);
  // The minimum tolerance decides up to a reading of 40 ms; at 100 ms the deviation may be
  // anything below 20.
  return deviationMs < kMinToleranceMs || 5 * deviationMs < readingMs;
}

}  // namespace

bool FarEndBuffer::SetSoundCardDelay(int delayMs) {
  const int clampedMs = std::clamp(delayMs, 0, kMaxDelayMs);
  _soundCardMs = clampedMs + kCaptureFrameMs;
  // A value out of range is still used after clamping: 600 is stored as 510, and the result is
  // false.
  return clampedMs == delayMs;
}

void FarEndBuffer::AdvanceStartup(int samples) {
  if (!_startFrames) {
    CheckDelay(samples / SamplesPer10Ms());
  }
  if (!_startFrames) return;
  const int frames = Available() / kFrameSamples;
  if (frames > *_startFrames) {
    // Leaves exactly the target in the queue.
    KavrelRingBuffer_Flush(_samples.get(), Available() - *_startFrames * kFrameSamples);
  }
  _inStartup = frames < *_startFrames;
}

void FarEndBuffer::CheckDelay(int tensOfMs) {
  ++_check.calls;
  if (_check.stableReadings == 0) {
    _check.firstMs = _soundCardMs;
    _check.sumMs = 0;
  }
  if (IsStable(_check.firstMs, _soundCardMs)) {
    _check.sumMs += _soundCardMs;
    ++_check.stableReadings;
  } else {
    // The next call then begins a new run with its own reading as the reference.
    _check.stableReadings = 0;
  }

  const auto threeQuartersOfMean = [&](int sumMs, int readings) {
    // Three quarters of the mean delay in frames, rounded down. Six readings of 100 ms at 2 frames
    // per 10 ms give 3 * 600 * 2 / 240 = 15.
    return std::min(3 * sumMs * _framesPer10Ms / (4 * 10 * readings), kMaxStartFrames);
  };
  // With 10 ms per call, six stable readings settle it; otherwise the 51st call takes the current
  // reading alone.
  if (_check.calls * tensOfMs * 10 > kGiveUpMs) {
    _startFrames = threeQuartersOfMean(_soundCardMs, 1);
  } else if (_check.stableReadings * tensOfMs * 10 > kStableEnoughMs) {
    _startFrames = threeQuartersOfMean(_check.sumMs, _check.stableReadings);
  }
}

void FarEndBuffer::Write(std::span<const int16_t> samples) {
  KavrelRingBuffer_Write(_samples.get(), samples.data(), static_cast<int>(samples.size()));
}

const Frame& FarEndBuffer::NextFrame(int position) {
  Frame& frame = _lastFrames[static_cast<size_t>(position)];
  // When less than a frame is queued, the frame last returned for this position is repeated.
  if (Available() >= kFrameSamples) {
    KavrelRingBuffer_Read(_samples.get(), frame.data(), kFrameSamples);
  }
  return frame;
}

void FarEndBuffer::DropFrame() { KavrelRingBuffer_Flush(_samples.get(), kFrameSamples); }

void FarEndBuffer::Rewind() {
  // Aims for half the sound card delay in stock, but goes back at least one frame even if that
  // much is there, and at most ten.
  const int missing = SoundCardSamples() / 2 - Available();
  KavrelRingBuffer_Stuff(_samples.get(), std::clamp(missing, kFrameSamples, kMaxRewindSamples));
}

}  // namespace kavrel::apm
