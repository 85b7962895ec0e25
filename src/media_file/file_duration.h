// Measures a file's length from its size, without reading its samples.
#pragma once

#include <cstdint>

#include "orvane/file_format.h"
#include "platform/trace.h"

namespace kavrel {

/// In ms, or -1. Header bytes beyond the usual ones count as sound.
int64_t FileDuration(const char* fileNameUTF8, FileFormat format, const Tracer& trace);

}  // namespace kavrel
