// Random bytes from the system's cryptographic generator.
#pragma once

#include <cstdint>
#include <span>

#include "platform/system_handle.h"

namespace kavrel::base {

class SecureRandom {
 public:
  /// Finds the generator, which seeds itself: the seed is not used.
  [[nodiscard]] bool Init(std::span<const uint8_t> seed = {});

  /// Calls Init if need be. After a failure the buffer must not be used.
  [[nodiscard]] bool Generate(std::span<uint8_t> buffer);

 private:
  DynamicLibrary _library;
  void (*_generator)() = nullptr;  ///< Its real type needs the Windows headers.
};

}  // namespace kavrel::base
