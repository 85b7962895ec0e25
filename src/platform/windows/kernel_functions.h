// Kernel functions that older versions of Windows lack.
#pragma once

#include <optional>

#include "platform/system_handle.h"
#include "platform/trace.h"

namespace kavrel {

/// The table `Functions`, filled by its FindIn, or null if the system lacks any of them. The
/// look-up happens once and every caller waits for it, so all objects agree on the verdict.
template <typename Functions>
const Functions* KernelFunctions() {
  static const std::optional<Functions> found = []() -> std::optional<Functions> {
    const Tracer trace{kTraceUtility};
    auto kernel = DynamicLibrary::FromSystemDirectory("Kernel32.dll");
    if (!kernel) return std::nullopt;
    trace.StateInfo("Loaded Kernel.dll");

    // Every process has this library loaded for life, so the addresses outlive our reference.
    Functions functions = {};
    if (!functions.FindIn(kernel)) return std::nullopt;
    trace.StateInfo("%s", Functions::kLoadedText);
    return functions;
  }();
  return found ? &*found : nullptr;
}

}  // namespace kavrel
