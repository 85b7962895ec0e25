// Processor load from the kernel's per-processor time counters, which are also what the system's
// performance counters report.

#include <windows.h>

#include <winternl.h>

#include <array>
#include <span>
#include <vector>

#include "platform/cpu_monitor.h"
#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/system_handle.h"
#include "platform/thread.h"

namespace kavrel {
namespace {

constexpr uint32_t kSampleIntervalMs = 1000;
constexpr size_t kMaxProcessors = 64;  // One processor group.

/// In units of 100 ns since the system started.
struct Times {
  int64_t idle = 0;
  int64_t total = 0;
};

/// The load of one processor, or of all together, between its last two samples.
class Load {
 public:
  void Update(const Times& now) {
    const int64_t idle = now.idle - _previous.idle;
    const int64_t total = now.total - _previous.total;
    if (_previous.total != 0 && idle >= 0 && total >= 0) {
      _percent = idle < total ? 100 - static_cast<uint32_t>(100 * IdleShare(idle, total)) : 0;
    }
    _previous = now;
  }

  uint32_t Percent() const { return _percent; }

 private:
  static float IdleShare(int64_t idle, int64_t total) {
    return static_cast<float>(idle) / static_cast<float>(total);
  }

  Times _previous;
  uint32_t _percent = 0;
};

/// The sampler thread writes the loads and any thread reads them, under the lock.
class CpuWindows final : public CpuMonitor {
 public:
  CpuWindows() {
    if (!_ntdll.Find("NtQuerySystemInformation", _query)) return;
    _loads.resize(ReadTimes().size());
    unsigned threadId = 0;
    _working = !_loads.empty() && _sampler->Start(threadId);
  }

  ~CpuWindows() override {
    _sampler->SetNotAlive();
    static_cast<void>(_stop->Set());  // Only an event never made fails.
    _sampler->Join();
  }

  [[nodiscard]] int32_t CpuUsage() override {
    ScopedLock lock(*_lock);
    return _working ? static_cast<int32_t>(_loads.back().Percent()) : -1;
  }

  [[nodiscard]] int32_t CpuUsageMultiCore(uint32_t& numCores, uint32_t*& coreArray) override {
    if (!_working) return -1;
    ScopedLock lock(*_lock);
    for (size_t i = 0; i < _loads.size(); ++i) _reported[i] = _loads[i].Percent();
    numCores = static_cast<uint32_t>(_loads.size() - 1);
    coreArray = _reported.data();
    return CpuUsage();
  }

 private:
  using Counters = SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION;

  /// Each processor's times followed by their sum; empty on failure.
  std::vector<Times> ReadTimes() const {
    std::array<Counters, kMaxProcessors> all;
    ULONG size = 0;
    if (_query(SystemProcessorPerformanceInformation, all.data(), sizeof all, &size) < 0) return {};

    std::vector<Times> times;
    Times sum;
    for (const Counters& one : std::span(all).first(size / sizeof(Counters))) {
      // Kernel time includes idle time.
      times.push_back({one.IdleTime.QuadPart, one.KernelTime.QuadPart + one.UserTime.QuadPart});
      sum = {sum.idle + times.back().idle, sum.total + times.back().total};
    }
    times.push_back(sum);
    return times;
  }

  /// A failed sample ends the thread; the last figures stay readable.
  bool Sample() {
    if (_stop->Wait(kSampleIntervalMs) != kEventTimeout) return false;
    const std::vector<Times> times = ReadTimes();
    if (times.size() != _loads.size()) return false;

    ScopedLock lock(*_lock);
    for (size_t i = 0; i < times.size(); ++i) _loads[i].Update(times[i]);
    return true;
  }

  const DynamicLibrary _ntdll = DynamicLibrary::FromSystemDirectory("ntdll.dll");
  NTSTATUS(WINAPI* _query)(SYSTEM_INFORMATION_CLASS, void*, ULONG, ULONG*) = nullptr;
  bool _working = false;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::vector<Load> _loads;
  std::array<uint32_t, kMaxProcessors + 1> _reported = {};

  const std::unique_ptr<EventWrapper> _stop = EventWrapper::Create();
  const std::unique_ptr<ThreadWrapper> _sampler =
      ThreadWrapper::Create<&CpuWindows::Sample>(this, kPriorityNormal, "CpuWindows");
};

}  // namespace

std::unique_ptr<CpuMonitor> CpuMonitor::Create() { return std::make_unique<CpuWindows>(); }

}  // namespace kavrel
