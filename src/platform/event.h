// An auto-reset event that a multimedia timer can drive.
#pragma once

#include <cstdint>
#include <memory>

namespace kavrel {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

enum EventWaitResult : int32_t { kEventSignaled = 1, kEventError = 2, kEventTimeout = 3 };

/// Any thread may call any operation.
class EventWrapper {
 public:
  /// Never null: if the system has no event to give, every operation fails.
  static std::unique_ptr<EventWrapper> Create();

  /// Stops the timer.
  virtual ~EventWrapper() = default;

  [[nodiscard]] virtual bool Set() = 0;
  [[nodiscard]] virtual bool Reset() = 0;
  virtual EventWaitResult Wait(uint32_t maxTimeMs) = 0;

  /// Sets the event every `timeMs`, or once after it. Replaces a running timer.
  [[nodiscard]] virtual bool StartTimer(bool periodic, uint32_t timeMs) = 0;
  virtual bool StopTimer() = 0;
};

}  // namespace kavrel
