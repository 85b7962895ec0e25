/*
 * Keeps each trace line it is handed in a vector behind a mutex, so that a test can copy or search
 * the lines while other threads go on tracing.
 */
#include "support/trace_capture.h"

#include <algorithm>

#include "support/wait.h"

namespace kavrel::test {

TraceCapture::TraceCapture(uint32_t filter) {
  Trace::CreateTrace();
  Trace::SetLevelFilter(filter);
  Trace::SetTraceCallback(this);
}

TraceCapture::~TraceCapture() {
  constexpr uint32_t kInitialFilter = 0xFF;
  Trace::SetTraceCallback(nullptr);
  Trace::SetLevelFilter(kInitialFilter);
  Trace::ReleaseTrace();
}

std::string TraceCapture::WaitFor(std::string_view text) const {
  std::string found;
  const bool came = WaitUntil([&] {
    // Held for one poll only, so Print can add lines between polls.
    const std::lock_guard lock(_mutex);
    const auto line = std::ranges::find_if(
        _lines, [&](const std::string& one) { return one.find(text) != std::string::npos; });
    if (line != _lines.end()) found = *line;
    return line != _lines.end();
  });
  return came ? found : "";
}

std::vector<std::string> TraceCapture::Lines() const {
  const std::lock_guard lock(_mutex);
  return _lines;
}

void TraceCapture::Print(TraceLevel, const char* message, int32_t length) {
  const std::lock_guard lock(_mutex);
  // Leaves out the last character that `length` counts: a length of 6 stores 5 characters.
  _lines.emplace_back(message, length - 1);
}

}  // namespace kavrel::test
