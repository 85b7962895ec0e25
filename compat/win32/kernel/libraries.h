// The exports of the system libraries that are always installed.
#pragma once

#include "win32_control.h"

namespace win32 {

Exports Advapi32Exports();
Exports AvrtExports();
Exports IcmpExports();
Exports Kernel32Exports();
Exports NtdllExports();

}  // namespace win32
