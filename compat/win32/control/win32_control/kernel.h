// Control of the stand-in's clock, failures, handles and libraries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

/// While one exists, every clock stands still except through Advance, which also fires the timers
/// on the calling thread. Sleep and the time limits of waits stay in real time.
class SteppedClock {
 public:
  /// Stops at the current tick, which is always well above 0.
  SteppedClock();
  /// Stops and sets the 32-bit tick, for instance to just before its wrap.
  explicit SteppedClock(uint32_t tickMs);
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;
  ~SteppedClock();

  /// Given `pacedThreads`, time stands still before and after each timer until every thread whose
  /// name contains that text is blocked in a wait on an event.
  void Advance(uint32_t ms, std::string_view pacedThreads = {});

  /// Goes back to the moment the process started, with the 32-bit tick at `tickMs`, so that runs
  /// one after another each meet the same clock: the inputs of a fuzzer, say. Timers that are set
  /// keep their distance from now. What else holds a time from before finds it in the future, so
  /// create it afresh.
  void Restart(uint32_t tickMs);
};

/// While one exists, chosen calls fail. There is one at a time.
class FailingCalls {
 public:
  static constexpr std::string_view kAnyCall = {};
  static constexpr int kForever = -1;

  /// Counting from 1, the `nth` call of that name fails, and so do the `times` - 1 after it.
  explicit FailingCalls(std::string_view call, int nth = 1, int times = 1);
  FailingCalls(const FailingCalls&) = delete;
  FailingCalls& operator=(const FailingCalls&) = delete;
  ~FailingCalls();

  /// The name of the last call that was made to fail; empty if none was.
  std::string Failed() const;
};

/// Kernel handles, timers and library references that have not been given back.
int OpenHandleCount();

/// Threads from CreateThread whose routine has not returned.
int RunningThreadCount();

/// What was last asked for a running thread. The stand-in records it and leaves scheduling alone.
struct ThreadSettings {
  std::string name;
  int priority = 0;
  uintptr_t affinityMask = 0;
};
ThreadSettings SettingsOfThread(uint32_t threadId);

using Exports = std::map<std::string, void (*)(), std::less<>>;

template <typename Function>
Exports::value_type Export(const char* name, Function* function) {
  return {name, reinterpret_cast<void (*)()>(function)};
}

/// While one exists, it is the library of that name in that directory, in place of any other.
class InstalledLibrary {
 public:
  enum Directory { kSystemDirectory, kProgramDirectory };

  InstalledLibrary(std::string_view name, Exports exports, Directory directory = kSystemDirectory);
  InstalledLibrary(const InstalledLibrary&) = delete;
  InstalledLibrary& operator=(const InstalledLibrary&) = delete;
  ~InstalledLibrary();

 private:
  std::string _path;
};

/// The version that GetVersionExW reports, 6.1 at first.
void SetWindowsVersion(uint32_t major, uint32_t minor);

void PressKey(int virtualKey);

}  // namespace win32
