// Collects trace lines for a test to look at.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/trace.h"

namespace kavrel::test {

class TraceCapture : private TraceCallback {
 public:
  explicit TraceCapture(uint32_t filter = kTraceAll);
  ~TraceCapture() override;

  /// Waits for a line that contains `text` and returns it; empty if none comes.
  std::string WaitFor(std::string_view text) const;

  /// The lines delivered so far.
  std::vector<std::string> Lines() const;

 private:
  void Print(TraceLevel level, const char* message, int32_t length) override;

  mutable std::mutex _mutex;
  std::vector<std::string> _lines;
};

}  // namespace kavrel::test
