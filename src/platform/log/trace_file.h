// The trace file and its roll-over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_stream.h"

namespace kavrel {

/// The owner locks around it.
class TraceFile {
 public:
  static constexpr uint32_t kMaxLines = 100000;

  /// Closes the present file and, unless the name is empty, opens the new one.
  [[nodiscard]] bool Open(const std::string& name, bool numbered);
  bool IsOpen() const { return _file->IsOpen(); }
  void Flush() { static_cast<void>(_file->Flush()); }  // Nowhere to tell of a failure.

  /// After kMaxLines, goes on to the next numbered file, or back to the start of the only one.
  void RollOverIfFull();

  /// True at the start of a file, where its heading belongs.
  bool AtStart() const { return _lineCount == 0; }

  void WriteLine(std::string_view text);

 private:
  [[nodiscard]] bool OpenNumbered();

  const std::unique_ptr<FileStream> _file = FileStream::Create();
  std::string _name;      // As given, without a number.
  uint32_t _counter = 0;  // 0 for a single file.
  uint32_t _lineCount = 0;
};

}  // namespace kavrel
