// A file with a size and a position that can be set, for what a plain stream cannot do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/owned.h"

namespace kavrel {

/// Writing is unbuffered, so a full disk shows at the write that meets it.
class BinaryFile {
 public:
  enum class Mode { kRead, kCreate, kUpdate };

  [[nodiscard]] bool Open(const char* nameUTF8, Mode mode);
  bool IsOpen() const { return _file != nullptr; }
  void Close() { _file.reset(); }

  /// Both are false unless every byte was transferred.
  [[nodiscard]] bool Read(std::span<uint8_t> bytes);
  [[nodiscard]] bool Write(std::span<const uint8_t> bytes);
  [[nodiscard]] bool Seek(uint64_t position);

  uint64_t Position() const { return _position; }
  /// As it was when the file was opened.
  uint64_t Size() const { return _size; }

 private:
  Owned<std::FILE, &std::fclose> _file;
  uint64_t _position = 0;
  uint64_t _size = 0;
};

}  // namespace kavrel
