// The version texts of the engine and its modules.
#pragma once

#include <optional>
#include <string>

#include "orvane/module.h"
#include "platform/trace.h"

namespace kavrel {
class AudioDeviceModule;
class AudioProcessing;
}  // namespace kavrel

namespace kavrel::engine {

/// Writes the module's version to the trace as one line.
void TraceModuleVersion(const Tracer& trace, const Module& module);

/// The engine's own lines, then every module's. Modules that are null here, and all those that
/// belong to channels, are made just to be asked. Empty if one of them does not answer.
std::optional<std::string> EngineVersion(const AudioDeviceModule* device,
                                         const AudioProcessing* processing);

}  // namespace kavrel::engine
