// Copies audio from one file format to another, 10 ms at a time.
#pragma once

#include <variant>

#include "engine/file_recording.h"
#include "engine/statistics.h"
#include "orvane/file_format.h"

namespace kavrel::engine {

/// What is written into WAV and raw PCM files.
inline constexpr CodecInst kConversionCodec = {94, "L16", 16000, 160, 1, 256000};

struct Conversion {
  FileFormat from;
  FileFormat to;
  CodecInst codec = kConversionCodec;
};

/// Runs on the calling thread and touches no state of the engine but its last error. Streams
/// must not be null. `call` names the API call in the messages.
int ConvertFile(const char* call, const Conversion& conversion,
                std::variant<const char*, InStream*> source, RecordingTarget target,
                const Tracer& trace, Statistics& statistics);

}  // namespace kavrel::engine
