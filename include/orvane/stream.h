// Byte streams, which an application can hand to the engine in place of a file name.
#pragma once

#include <cstdint>

namespace kavrel {

/// A source of bytes.
class InStream {
 public:
  /// Reads up to `len` bytes into `buf`. Returns the count read, which is less than `len` at the
  /// end of the stream, or -1 on failure.
  [[nodiscard]] virtual int32_t Read(void* buf, int32_t len) = 0;

  /// Goes back to the first byte. Returns 0, or -1 if the stream cannot.
  [[nodiscard]] virtual int32_t Rewind() { return -1; }

  virtual ~InStream() = default;
};

/// A sink for bytes.
class OutStream {
 public:
  /// Writes `len` bytes from `buf`. Returns true if all of them were written.
  [[nodiscard]] virtual bool Write(const void* buf, int32_t len) = 0;

  /// Goes back to the first byte, so that a header can be completed. Returns 0, or -1 if the stream
  /// cannot.
  [[nodiscard]] virtual int32_t Rewind() { return -1; }

  virtual ~OutStream() = default;
};

}  // namespace kavrel
