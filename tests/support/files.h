// Temporary files, and streams in memory.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/stream.h"
#include "support/signals.h"

namespace kavrel::test {

/// A fresh directory that is removed with its contents. All paths here are UTF-8.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  std::string Path(std::string_view name) const { return _path + "/" + std::string(name); }

 private:
  std::string _path;
};

bool FileExists(const std::string& path);

/// These throw if they cannot.
Bytes ReadFile(const std::string& path);
std::string ReadTextFile(const std::string& path);
void WriteFile(const std::string& path, std::span<const uint8_t> bytes);

/// Little-endian 16-bit PCM.
Bytes ToPcm(SampleView samples);
Samples FromPcm(std::span<const uint8_t> bytes);

class MemoryStream : public InStream, public OutStream {
 public:
  explicit MemoryStream(Bytes initial = {}) : bytes(std::move(initial)) {}

  [[nodiscard]] int32_t Read(void* buf, int32_t len) override;
  [[nodiscard]] bool Write(const void* buf, int32_t len) override;
  [[nodiscard]] int32_t Rewind() override;

  Bytes bytes;
  size_t position = 0;
  size_t capacity = std::numeric_limits<size_t>::max();  ///< A write past it fails: a full disk.
  bool rewindable = true;
};

}  // namespace kavrel::test
