// Waiting for other threads.
#pragma once

#include <functional>

namespace kavrel::test {

/// Polls until `condition` holds. False if it never did: the limit is generous because it only
/// matters when the test is failing anyway.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

}  // namespace kavrel::test
