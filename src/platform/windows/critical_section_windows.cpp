#include "platform/windows/critical_section_windows.h"

namespace kavrel {

std::unique_ptr<CriticalSection> CriticalSection::Create() {
  return std::make_unique<CriticalSectionWindows>();
}

}  // namespace kavrel
