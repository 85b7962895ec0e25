/*
 * Checks a condition about once a millisecond until it holds or the time is up.
 */
#include "support/wait.h"

#include <chrono>
#include <thread>

namespace kavrel::test {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  while (!condition()) {
    // Comes after the condition, which is thus tried at least once.
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

}  // namespace kavrel::test
