// Describes a mixer in the trace, line by line and control by control. Sound cards differ so much
// that a volume problem cannot be diagnosed without this.
#pragma once

#include "audio_device/windows/mixer/mixer_access.h"

namespace kavrel {

void TraceMixer(const Tracer& trace, UINT mixerId);
void TraceComponentType(const Tracer& trace, DWORD componentType);

}  // namespace kavrel
