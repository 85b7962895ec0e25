// How the engine's own code writes to the log: a Tracer remembers the module and the id, so that a
// call names only the level and the message.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "orvane/trace.h"

namespace kavrel {

inline constexpr int32_t kNoTraceId = -1;

/// The trace id of one channel of an engine, or with channel -1 of the engine as a whole.
constexpr int32_t TraceId(int32_t instance, int32_t channel) {
  constexpr int32_t kNoChannel = 99;
  return static_cast<int32_t>((static_cast<uint32_t>(instance) << 16) +
                              static_cast<uint32_t>(channel == -1 ? kNoChannel : channel));
}

/// Trace::Add for callers that are themselves variadic.
void AddTraceV(TraceLevel level, TraceModule module, int32_t id, const char* format, va_list args)
    KAVREL_PRINTF(4, 0);

/// Any thread may use a Tracer, also while another changes its id.
class Tracer {
 public:
  constexpr explicit Tracer(TraceModule module, int32_t id = kNoTraceId)
      : _module(module), _id(id) {}

  int32_t Id() const { return _id.load(std::memory_order_relaxed); }
  void SetId(int32_t id) { _id.store(id, std::memory_order_relaxed); }

  void Add(TraceLevel level, const char* format, ...) const KAVREL_PRINTF(3, 4);
  void StateInfo(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void Warning(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void Error(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void Critical(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void ApiCall(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void ModuleCall(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void Memory(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void Stream(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void Debug(const char* format, ...) const KAVREL_PRINTF(2, 3);
  void DebugInfo(const char* format, ...) const KAVREL_PRINTF(2, 3);

  /// Traces an error and returns -1, for `return _trace.Fail("...")`.
  int32_t Fail(const char* format, ...) const KAVREL_PRINTF(2, 3);

  /// Traces at another level, usually a warning, and returns -1.
  int32_t Fail(TraceLevel level, const char* format, ...) const KAVREL_PRINTF(3, 4);

 private:
  const TraceModule _module;
  std::atomic<int32_t> _id;
};

}  // namespace kavrel
