// The engine's last-error record.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "orvane/errors.h"
#include "platform/trace.h"

namespace kavrel::engine {

/// Keeps the most recent code and traces each one as it is recorded. Any thread may call.
class Statistics {
 public:
  explicit Statistics(int32_t instance) : _trace(kTraceVoice, TraceId(instance, -1)) {}

  int32_t LastError() const { return _lastError; }

  void SetLastError(EngineError error) { _lastError = error; }
  void SetLastError(EngineError error, TraceLevel level);
  void SetLastError(EngineError error, TraceLevel level, const char* format, ...)
      KAVREL_PRINTF(4, 5);

  /// Records a problem that the caller survives.
  void Warn(EngineError error, const char* format, ...) KAVREL_PRINTF(3, 4);

  /// These record a failed call and return -1.
  int Fail(EngineError error);
  int Fail(EngineError error, const char* format, ...) KAVREL_PRINTF(3, 4);

 private:
  void Record(EngineError error, TraceLevel level, const char* format, va_list args)
      KAVREL_PRINTF(4, 0);

  const Tracer _trace;
  std::atomic<int32_t> _lastError = 0;
};

/// An application's text, made safe for "%s".
inline const char* Printable(const char* text) { return text ? text : "NULL"; }

}  // namespace kavrel::engine
