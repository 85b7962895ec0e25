// Writes the debug dump that debug.proto describes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_stream.h"

namespace kavrel {

class AudioProcessing;

namespace audioproc {
class Event;
}

/// Used under the module's lock. Results are AudioProcessing::Error codes. While no recording runs,
/// the writing operations do nothing and succeed; a failed write ends the recording.
class DebugRecorder {
 public:
  DebugRecorder();
  ~DebugRecorder();

  /// Ends a running recording first.
  [[nodiscard]] int Start(const char* fileNameUTF8);
  [[nodiscard]] int Stop();

  [[nodiscard]] int WriteInitMessage(const AudioProcessing& module);
  [[nodiscard]] int WriteRenderFrame(std::span<const int16_t> samples);

  /// A capture frame is one event, written only when its processing has succeeded.
  void HoldCaptureInput(const AudioProcessing& module, std::span<const int16_t> samples);
  [[nodiscard]] int WriteCaptureOutput(std::span<const int16_t> samples);

 private:
  [[nodiscard]] int WriteMessageToDebugFile();

  const std::unique_ptr<FileStream> _file = FileStream::Create();
  /// Both are kept from frame to frame for the sake of their memory.
  const std::unique_ptr<audioproc::Event> _event;
  std::string _serialized;
};

}  // namespace kavrel
