#include "base/ticks.h"

#include <windows.h>

#include <algorithm>

namespace kavrel::base {

uint32_t TimeNow() { return GetTickCount(); }

int Deadline::RemainingMs() const { return _unlimited ? kForever : std::max(TimeUntil(_tick), 0); }

}  // namespace kavrel::base
