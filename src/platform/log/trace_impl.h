// The log itself: it lays lines out, queues them and writes them on a thread of its own.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/log/trace_file.h"
#include "platform/log/trace_queue.h"
#include "platform/thread.h"

namespace kavrel {

/// Builds one line in place, cutting off what does not fit.
class TraceLineBuilder {
 public:
  void Append(std::string_view text);
  void Format(const char* format, ...) KAVREL_PRINTF(2, 3);
  std::string_view Text() const { return {_text.data(), _length}; }

 private:
  std::array<char, kMaxTraceText + 1> _text;
  size_t _length = 0;
};

/// Any thread adds lines, holding only the queue lock and only for a copy. The writer thread swaps
/// the two queues under that lock and empties the full one under the file lock, which guards the
/// sinks.
class TraceImpl {
 public:
  /// The platform's log, with its writer thread running.
  static std::unique_ptr<TraceImpl> Create();
  virtual ~TraceImpl() = default;

  void AddImpl(TraceLevel level, TraceModule module, int32_t id, std::string_view message);
  [[nodiscard]] bool SetFile(const std::string& name, bool numbered);
  void SetCallback(TraceCallback* callback);
  bool OnWriterThread() const { return CurrentThreadId() == _writerThreadId; }

 protected:
  /// The writer calls the operations below, so the platform's class starts and stops it.
  void StartThread();
  void StopThread();

  virtual void AddTime(TraceLineBuilder& line, TraceLevel level) = 0;
  virtual void AddThreadId(TraceLineBuilder& line) = 0;
  virtual void AddDateTimeInfo(TraceLineBuilder& line) = 0;
  virtual void AddBuildInfo(TraceLineBuilder& line) = 0;

 private:
  bool Run();
  void WriteToFile();
  void WriteHeading();
  void OnSinkChanged();

  const std::unique_ptr<CriticalSection> _queueLock = CriticalSection::Create();
  TraceQueue _activeQueue;
  TraceQueue _writerQueue;
  std::atomic<bool> _hasSink = false;

  const std::unique_ptr<CriticalSection> _fileLock = CriticalSection::Create();
  TraceCallback* _callback = nullptr;
  TraceFile _file;

  const std::unique_ptr<EventWrapper> _wakeUp = EventWrapper::Create();
  const std::unique_ptr<ThreadWrapper> _writer =
      ThreadWrapper::Create<&TraceImpl::Run>(this, kPriorityHighest, "Trace");
  unsigned _writerThreadId = 0;
};

}  // namespace kavrel
