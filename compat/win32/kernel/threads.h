// Knowing when threads have nothing to do, so that a stepped clock can keep pace with them.
#pragma once

#include <atomic>
#include <string_view>

namespace win32 {

/// True while the calling thread is blocked in a wait. Null unless CreateThread made the thread.
std::atomic<bool>* RestingFlag();

/// Waits for each thread whose name contains `text` to block in a wait or to end.
void WaitUntilThreadsRest(std::string_view text);

}  // namespace win32
