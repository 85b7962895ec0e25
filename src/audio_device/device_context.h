// What the parts of one platform device share: its lock, its tracer, its buffer and the state of
// its two streams.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_device/audio_device_buffer.h"
#include "platform/critical_section.h"
#include "platform/trace.h"

namespace kavrel {

enum class Direction : uint8_t { kPlayout, kRecording };

inline constexpr Direction kBothDirections[] = {Direction::kPlayout, Direction::kRecording};

template <typename T>
constexpr T Pick(Direction direction, T forPlayout, T forRecording) {
  return direction == Direction::kPlayout ? forPlayout : forRecording;
}

constexpr const char* DeviceTypeName(AudioDeviceModule::WindowsDeviceType type) {
  return type == AudioDeviceModule::kDefaultDevice ? "kDefaultDevice"
                                                   : "kDefaultCommunicationDevice";
}

/// Devices move audio in blocks of this length.
inline constexpr uint32_t kDeviceBlockMs = 10;

/// Written under the device lock, readable without it.
struct StreamState {
  std::atomic<bool> initialized = false;
  std::atomic<bool> running = false;
  std::atomic<uint8_t> channels = 1;
  std::atomic<uint32_t> delayMs = 0;
  /// Raised by the audio threads; reported and cleared by the module's Process.
  std::atomic<bool> warning = false;
  std::atomic<bool> error = false;
};

struct DeviceContext {
  explicit DeviceContext(int32_t id)
      : trace(kTraceAudioDevice, id), utilityTrace(kTraceUtility, id) {}

  StreamState& State(Direction direction) { return *Pick(direction, &playout, &recording); }

  const Tracer trace;
  /// The audio threads' own diagnostics, which the trace files under the utility module.
  const Tracer utilityTrace;
  /// Guards all device state that is not atomic. Never held across a call into the engine.
  const std::unique_ptr<CriticalSection> lock = CriticalSection::Create();
  /// Set before any stream starts. Null only in a device that is opened just to be probed.
  AudioDeviceBuffer* buffer = nullptr;
  std::atomic<bool> agc = false;
  StreamState playout;
  StreamState recording;
};

/// The common ground of a device's per-direction parts.
class DeviceHalf {
 public:
  DeviceHalf(DeviceContext& context, Direction direction)
      : _context(context),
        _trace(context.trace),
        _state(context.State(direction)),
        _direction(direction) {}
  DeviceHalf(const DeviceHalf&) = delete;
  DeviceHalf& operator=(const DeviceHalf&) = delete;
  virtual ~DeviceHalf() = default;

 protected:
  /// The word that a trace line uses for this direction.
  const char* Word(const char* forPlayout, const char* forRecording) const {
    return Pick(_direction, forPlayout, forRecording);
  }

  DeviceContext& _context;
  const Tracer& _trace;
  StreamState& _state;
  const Direction _direction;
};

}  // namespace kavrel
