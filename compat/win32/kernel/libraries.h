// The exports of the system libraries that are always installed.
#pragma once

#include "win32_control.h"

namespace win32 {

Exports AvrtExports();
Exports Kernel32Exports();
Exports NtdllExports();

}  // namespace win32
