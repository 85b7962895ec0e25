// A 32-bit counter that several threads change without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace kavrel {

class AtomicCounter {
 public:
  constexpr explicit AtomicCounter(int32_t initialValue = 0) : _value(initialValue) {}

  /// Both return the new value.
  int32_t operator++() { return ++_value; }
  int32_t operator--() { return --_value; }

  AtomicCounter& operator=(int32_t value) {
    _value = value;
    return *this;
  }
  int32_t Value() const { return _value; }

 private:
  std::atomic<int32_t> _value;
};

}  // namespace kavrel
