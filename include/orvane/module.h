// The interface of every component that has periodic work.
#pragma once

#include <cstdint>

namespace kavrel {

/// A component that the engine's process thread drives.
class Module {
 public:
  /// Writes the module's version text with its terminator into `version` and advances `position`.
  /// Returns 0, or -1 if `version` is null or the text does not fit in `remainingBufferInBytes`.
  [[nodiscard]] virtual int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                        uint32_t& position) const = 0;

  /// Sets the id that the module's trace lines carry. Returns 0.
  virtual int32_t ChangeUniqueId(int32_t id) = 0;

  /// Milliseconds until the module wants Process; 0 or less means now.
  virtual int32_t TimeUntilNextProcess() = 0;

  /// Does the periodic work. It must not register or deregister modules.
  [[nodiscard]] virtual int32_t Process() = 0;

  virtual ~Module() = default;
};

}  // namespace kavrel
