#include "platform/log/trace_queue.h"

namespace kavrel {

TraceLine::TraceLine(TraceLevel lineLevel, std::string_view lineText) : level(lineLevel) {
  length = static_cast<uint16_t>(lineText.copy(text.data(), kMaxTraceText));
  text[length] = '\0';
}

void TraceQueue::AddMessageToList(TraceLevel level, std::string_view text, bool hasSink) {
  if (_lines.size() == kCapacity) {
    if (hasSink) return;
    _lines.erase(_lines.begin(), _lines.end() - kKeptWithoutSink);
  }
  _lines.emplace_back(level, text);
  if (_lines.size() == kCapacity - 1) {
    _lines.emplace_back(kTraceWarning, "WARNING MISSING TRACE MESSAGES");
  }
}

}  // namespace kavrel
