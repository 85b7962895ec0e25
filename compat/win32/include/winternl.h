// The per-processor time counters. NtQuerySystemInformation is found through GetProcAddress.
#pragma once

#include <windows.h>

using NTSTATUS = LONG;

enum SYSTEM_INFORMATION_CLASS { SystemProcessorPerformanceInformation = 8 };

/// In units of 100 ns. Kernel time includes idle time.
struct SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION {
  LARGE_INTEGER IdleTime;
  LARGE_INTEGER KernelTime;
  LARGE_INTEGER UserTime;
};
