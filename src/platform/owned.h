// Ownership of objects that have a destroy function of their own.
#pragma once

#include <memory>
#include <utility>

namespace kavrel {

template <auto Destroy>
struct DestroyWith {
  template <typename T>
  void operator()(T* object) const {
    Destroy(object);
  }
};

/// For example `Owned<ProcessThread, &DestroyProcessThread> thread{CreateProcessThread()}`.
template <typename T, auto Destroy>
using Owned = std::unique_ptr<T, DestroyWith<Destroy>>;

/// Runs an action at the end of the scope, however that is left.
template <typename Action>
class ScopeExit {
 public:
  [[nodiscard]] explicit ScopeExit(Action action) : _action(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { _action(); }

 private:
  Action _action;
};

}  // namespace kavrel
