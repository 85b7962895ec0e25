#include <windows.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/file_stream.h"
#include "platform/owned.h"
#include "platform/text.h"

namespace kavrel {
namespace {

constexpr int32_t kUnlimited = -1;
constexpr size_t kMaxFormattedSize = 1024;

const wchar_t* OpenMode(bool readOnly, bool text) {
  if (text) return readOnly ? L"rt" : L"wt";
  return readOnly ? L"rb" : L"wb";
}

class FileStreamImpl final : public FileStream {
 public:
  [[nodiscard]] int32_t OpenFile(const char* fileNameUTF8, bool readOnly, bool loop,
                                 bool text) override {
    if (!fileNameUTF8) return -1;
    const std::string_view name = TextIn({fileNameUTF8, kMaxFileNameSize});
    if (name.size() == kMaxFileNameSize) return -1;

    // If this is the same file again, buffered bytes must not land in it after it is emptied.
    static_cast<void>(Flush());  // Best effort: the file is replaced either way.
    File file(_wfopen(ToWide(name).c_str(), OpenMode(readOnly, text)));
    if (!file) return -1;
    _file = std::move(file);
    _name = name;
    _readOnly = readOnly;
    _looping = loop;
    _bytesWritten = 0;
    return 0;
  }

  int32_t CloseFile() override {
    _file.reset();
    _name.clear();
    return 0;
  }

  bool IsOpen() const override { return _file != nullptr; }

  int32_t SetMaxFileSize(int32_t bytes) override {
    _maxBytes = bytes;
    return 0;
  }

  [[nodiscard]] int32_t Flush() override {
    return _file && (_readOnly || std::fflush(_file.get()) == 0) ? 0 : -1;
  }

  [[nodiscard]] int32_t FileName(char* buf, uint32_t size) const override {
    if (_name.empty() || !buf || size == 0) return -1;
    CopyTextCut({buf, size}, _name);
    return 0;
  }

  [[nodiscard]] int32_t Read(void* buf, int32_t len) override {
    if (len < 0) return 0;
    if (!_file) return -1;
    const auto count = static_cast<int32_t>(len == 0 ? 0 : std::fread(buf, 1, len, _file.get()));
    if (count < len && !_looping) CloseFile();
    return count;
  }

  [[nodiscard]] bool Write(const void* buf, int32_t len) override {
    if (!_file || len < 0) return false;
    if (_maxBytes != kUnlimited && _bytesWritten + len > _maxBytes) {
      static_cast<void>(Flush());  // The write fails either way.
      return false;
    }
    if (!WriteOrClose(buf, len)) return false;
    _bytesWritten += len;
    return true;
  }

  [[nodiscard]] int32_t WriteText(const char* format, ...) override {
    if (!_file || !format) return -1;
    std::array<char, kMaxFormattedSize> buffer = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    const std::string_view text = TextIn(buffer);
    return WriteOrClose(text.data(), text.size()) ? 0 : -1;
  }

  [[nodiscard]] int32_t Rewind() override {
    if (!_file || (_readOnly && !_looping)) return -1;
    _bytesWritten = 0;
    return std::fseek(_file.get(), 0, SEEK_SET) == 0 ? 0 : -1;
  }

 private:
  using File = Owned<std::FILE, &std::fclose>;

  bool WriteOrClose(const void* data, size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, _file.get()) != size) CloseFile();
    return IsOpen();
  }

  File _file;
  std::string _name;
  bool _readOnly = false;
  bool _looping = false;
  int64_t _maxBytes = kUnlimited;
  int64_t _bytesWritten = 0;
};

}  // namespace

std::unique_ptr<FileStream> FileStream::Create() { return std::make_unique<FileStreamImpl>(); }

}  // namespace kavrel
