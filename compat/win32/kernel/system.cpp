#include <unistd.h>
#include <windows.h>
#include <winternl.h>

#include <array>
#include <atomic>
#include <cwchar>
#include <fstream>
#include <sstream>

#include "kernel/faults.h"
#include "kernel/libraries.h"

namespace win32 {
namespace {

using ProcessorTimes = SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION;

constexpr NTSTATUS kStatusUnsuccessful = -0x3FFFFFFF;

std::atomic<uint32_t> majorVersion = 6;
std::atomic<uint32_t> minorVersion = 1;
std::array<std::atomic<bool>, 256> keyWasPressed;

ProcessorTimes ParseProcessorLine(const std::string& line) {
  std::string label;
  LONGLONG user = 0, nice = 0, system = 0, idle = 0, waiting = 0, interrupts = 0, deferred = 0;
  std::istringstream(line) >> label >> user >> nice >> system >> idle >> waiting >> interrupts >>
      deferred;
  const LONGLONG unit = 10'000'000 / sysconf(_SC_CLK_TCK);
  idle += waiting;
  return {{idle * unit}, {(idle + system + interrupts + deferred) * unit}, {(user + nice) * unit}};
}

NTSTATUS QueryProcessorTimes(SYSTEM_INFORMATION_CLASS, void* buffer, ULONG size, ULONG* written) {
  if (MustFail("NtQuerySystemInformation")) return kStatusUnsuccessful;

  std::ifstream stat("/proc/stat");
  std::string line;
  std::getline(stat, line);  // The total over all processors.
  ULONG count = 0;
  while (count < size / sizeof(ProcessorTimes) && std::getline(stat, line) &&
         line.starts_with("cpu")) {
    static_cast<ProcessorTimes*>(buffer)[count++] = ParseProcessorLine(line);
  }
  *written = count * sizeof(ProcessorTimes);
  return count > 0 ? 0 : kStatusUnsuccessful;
}

}  // namespace

Exports NtdllExports() { return {Export("NtQuerySystemInformation", QueryProcessorTimes)}; }

void SetWindowsVersion(uint32_t major, uint32_t minor) {
  majorVersion = major;
  minorVersion = minor;
}

void PressKey(int virtualKey) { keyWasPressed.at(virtualKey) = true; }

}  // namespace win32

using namespace win32;

BOOL GetVersionExW(OSVERSIONINFOW* version) {
  if (MustFail("GetVersionExW")) return FALSE;
  *version = {
      version->dwOSVersionInfoSize, majorVersion, minorVersion, 0, VER_PLATFORM_WIN32_NT, {}};
  if (version->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    static_cast<OSVERSIONINFOEXW*>(version)->wProductType = VER_NT_WORKSTATION;
  }
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) { *info = {PROCESSOR_ARCHITECTURE_AMD64}; }

DWORD FormatMessageW(DWORD, const void*, DWORD error, DWORD, LPWSTR buffer, DWORD size, void*) {
  const int length = std::swprintf(buffer, size, L"System error 0x%08X.\r\n", error);
  return length < 0 ? FailWith(ERROR_INSUFFICIENT_BUFFER, 0) : length;
}

SHORT GetAsyncKeyState(int virtualKey) {
  auto& pressed = keyWasPressed.at(virtualKey);
  return pressed.load(std::memory_order_relaxed) && pressed.exchange(false) ? 1 : 0;
}
