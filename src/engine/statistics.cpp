#include "engine/statistics.h"

#include <array>
#include <cstdio>

namespace kavrel::engine {

void Statistics::SetLastError(EngineError error, TraceLevel level) {
  SetLastError(error);
  _trace.Add(level, "error code is set to %d", error);
}

void Statistics::SetLastError(EngineError error, TraceLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(error, level, format, args);
  va_end(args);
}

void Statistics::Warn(EngineError error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(error, kTraceWarning, format, args);
  va_end(args);
}

int Statistics::Fail(EngineError error) {
  SetLastError(error, kTraceError);
  return -1;
}

int Statistics::Fail(EngineError error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(error, kTraceError, format, args);
  va_end(args);
  return -1;
}

void Statistics::Record(EngineError error, TraceLevel level, const char* format, va_list args) {
  SetLastError(error);
  std::array<char, 256> message;
  std::vsnprintf(message.data(), message.size(), format, args);
  _trace.Add(level, "%s (error=%d)", message.data(), error);
}

}  // namespace kavrel::engine
