// A file, opened by its UTF-8 name, as both kinds of stream.
#pragma once

#include <cstdint>
#include <memory>

#include "orvane/stream.h"
#include "orvane/types.h"

namespace kavrel {

/// A short Read closes a file that does not loop; a looping one stays open for its user to rewind.
/// A failed or partial write closes the file, but one that would pass the size limit only fails.
/// The owner locks around the stream.
class FileStream : public InStream, public OutStream {
 public:
  static constexpr uint32_t kMaxFileNameSize = 1024;  ///< With the terminator.

  static std::unique_ptr<FileStream> Create();

  /// Opens for reading or, emptying the file, for writing. On failure returns -1 and keeps the file
  /// that was open.
  [[nodiscard]] virtual int32_t OpenFile(const char* fileNameUTF8, bool readOnly, bool loop = false,
                                         bool text = false) = 0;

  /// Returns 0. To learn whether buffered bytes reached the file, Flush first.
  virtual int32_t CloseFile() = 0;

  virtual bool IsOpen() const = 0;

  /// Limits the bytes written after opening or rewinding; -1 for no limit.
  virtual int32_t SetMaxFileSize(int32_t bytes) = 0;

  /// Returns 0, or -1 if no file is open or the bytes could not be written.
  [[nodiscard]] virtual int32_t Flush() = 0;

  /// Copies the name, cut to fit. -1 without a name or without room for a terminator.
  [[nodiscard]] virtual int32_t FileName(char* buf, uint32_t size) const = 0;

  /// Writes at most 1023 formatted characters. Returns 0 or -1.
  [[nodiscard]] virtual int32_t WriteText(const char* format, ...) KAVREL_PRINTF(2, 3) = 0;

  /// Fails for a read-only file that does not loop.
  [[nodiscard]] int32_t Rewind() override = 0;
};

}  // namespace kavrel
