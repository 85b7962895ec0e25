// Ownership of what a C-style create function makes.
#pragma once

#include <cstdint>
#include <memory>

namespace kavrel {

/// Calls `create(&instance)` and hands the instance to `owner`. Returns 0 or -1.
template <typename T, typename Deleter, typename Create>
[[nodiscard]] int16_t CreateInto(std::unique_ptr<T, Deleter>& owner, Create create) {
  T* instance = nullptr;
  if (create(&instance) < 0) return -1;
  owner.reset(instance);
  return 0;
}

}  // namespace kavrel
