// The load of the machine's processors.
#pragma once

#include <cstdint>
#include <memory>

namespace kavrel {

/// Samples once a second on its own thread, "CpuWindows". Figures are in percent, and 0 until two
/// samples have been taken.
class CpuMonitor {
 public:
  static std::unique_ptr<CpuMonitor> Create();
  virtual ~CpuMonitor() = default;

  /// The load of the whole machine, or -1 if sampling could not be set up.
  [[nodiscard]] virtual int32_t CpuUsage() = 0;

  /// The same, and on success `coreArray` holds `numCores` loads followed by the total. The array
  /// is the monitor's and changes only at the next call.
  [[nodiscard]] virtual int32_t CpuUsageMultiCore(uint32_t& numCores, uint32_t*& coreArray) = 0;
};

}  // namespace kavrel
