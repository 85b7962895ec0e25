// CriticalSection over the system's own. The condition variable needs what is inside.
#pragma once

#include <windows.h>

#include "platform/critical_section.h"

namespace kavrel {

class CriticalSectionWindows final : public CriticalSection {
 public:
  CriticalSectionWindows() { InitializeCriticalSection(&_section); }
  CriticalSectionWindows(const CriticalSectionWindows&) = delete;
  CriticalSectionWindows& operator=(const CriticalSectionWindows&) = delete;
  ~CriticalSectionWindows() override { DeleteCriticalSection(&_section); }

  void Enter() override { EnterCriticalSection(&_section); }
  void Leave() override { LeaveCriticalSection(&_section); }

  CRITICAL_SECTION* Native() { return &_section; }

 private:
  CRITICAL_SECTION _section;
};

}  // namespace kavrel
