#include "platform/trace.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/critical_section.h"
#include "platform/log/trace_impl.h"
#include "platform/thread.h"

namespace kavrel {
namespace {

constinit std::atomic<uint32_t> levelFilter = 0xFF;

bool Passes(TraceLevel level) { return (levelFilter.load(std::memory_order_relaxed) & level) != 0; }

/// The life of the one log. Owners create and destroy it; a call only borrows it, without a lock.
/// So a caller never ends up destroying it, least of all the log's own writer thread.
class Facility {
 public:
  void AddOwner() {
    ScopedLock lock(OwnersLock());
    ++_owners;
    if (_log) return;
    _log = TraceImpl::Create().release();
    _borrowers.fetch_or(kOpen);
  }

  void RemoveOwner() {
    ScopedLock lock(OwnersLock());
    if (_owners == 0 || --_owners > 0) return;
    // A callback that drops the last reference leaves the log for the next owner to end.
    if (_log->OnWriterThread()) return;

    _borrowers.fetch_and(~kOpen);
    while (_borrowers != 0) SleepMs(1);
    const std::unique_ptr<TraceImpl> log(std::exchange(_log, nullptr));
    lock.Leave();
  }

  /// The result of `use` on the log, or -1 if there is none.
  template <typename Use>
  int32_t Borrow(Use use) {
    uint32_t borrowers = _borrowers;
    do {
      if ((borrowers & kOpen) == 0) return -1;
    } while (!_borrowers.compare_exchange_weak(borrowers, borrowers + 1));
    const int32_t result = use(*_log);
    --_borrowers;
    return result;
  }

 private:
  static constexpr uint32_t kOpen = 0x80000000;

  // Never destroyed: an engine may itself be a static object.
  static CriticalSection& OwnersLock() {
    static CriticalSection* const lock = CriticalSection::Create().release();
    return *lock;
  }

  int _owners = 0;
  TraceImpl* _log = nullptr;
  std::atomic<uint32_t> _borrowers = 0;  // With kOpen while the log may be borrowed.
};

constinit Facility facility;

}  // namespace

void Trace::CreateTrace() { facility.AddOwner(); }

void Trace::ReleaseTrace() { facility.RemoveOwner(); }

int32_t Trace::SetLevelFilter(uint32_t filter) {
  levelFilter.store(filter, std::memory_order_relaxed);
  return 0;
}

int32_t Trace::SetTraceFile(const char* fileNameUTF8, bool addFileCounter) {
  return facility.Borrow([&](TraceImpl& log) {
    return log.SetFile(fileNameUTF8 ? fileNameUTF8 : "", addFileCounter) ? 0 : -1;
  });
}

int32_t Trace::SetTraceCallback(TraceCallback* callback) {
  return facility.Borrow([&](TraceImpl& log) {
    log.SetCallback(callback);
    return 0;
  });
}

void AddTraceV(TraceLevel level, TraceModule module, int32_t id, const char* format, va_list args) {
  if (!Passes(level) || !format) return;
  facility.Borrow([&](TraceImpl& log) {
    std::array<char, kTraceLineSize> message = {};
    std::vsnprintf(message.data(), message.size(), format, args);
    log.AddImpl(level, module, id, message.data());
    return 0;
  });
}

// Only the variadic function itself can open its arguments, so this cannot be a function.
#define KAVREL_FORWARD_TRACE(level, module, id) \
  if (Passes(level)) {                          \
    va_list args;                               \
    va_start(args, format);                     \
    AddTraceV(level, module, id, format, args); \
    va_end(args);                               \
  }

void Trace::Add(TraceLevel level, TraceModule module, int32_t id, const char* format, ...) {
  KAVREL_FORWARD_TRACE(level, module, id);
}

void Tracer::Add(TraceLevel level, const char* format, ...) const {
  KAVREL_FORWARD_TRACE(level, _module, Id());
}

void Tracer::StateInfo(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceStateInfo, _module, Id());
}

void Tracer::Warning(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceWarning, _module, Id());
}

void Tracer::Error(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceError, _module, Id());
}

void Tracer::Critical(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceCritical, _module, Id());
}

void Tracer::ApiCall(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceApiCall, _module, Id());
}

void Tracer::ModuleCall(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceModuleCall, _module, Id());
}

void Tracer::Memory(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceMemory, _module, Id());
}

void Tracer::Stream(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceStream, _module, Id());
}

void Tracer::Debug(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceDebug, _module, Id());
}

void Tracer::DebugInfo(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceDebugInfo, _module, Id());
}

int32_t Tracer::Fail(const char* format, ...) const {
  KAVREL_FORWARD_TRACE(kTraceError, _module, Id());
  return -1;
}

int32_t Tracer::Fail(TraceLevel level, const char* format, ...) const {
  KAVREL_FORWARD_TRACE(level, _module, Id());
  return -1;
}

}  // namespace kavrel
