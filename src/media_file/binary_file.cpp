/*
 * Wraps a C stream opened by a UTF-8 name and keeps its own copy of the position, which each
 * transfer and seek updates.
 */
#include "media_file/binary_file.h"

#include <windows.h>

#include "platform/text.h"

namespace kavrel {

bool BinaryFile::Open(const char* nameUTF8, Mode mode) {
  const wchar_t* access = mode == Mode::kRead ? L"rb" : mode == Mode::kCreate ? L"w+b" : L"r+b";
  _file.reset(nameUTF8 ? _wfopen(ToWide(nameUTF8).c_str(), access) : nullptr);
  if (!_file) return false;
  // setvbuf must come before any other operation on the stream, hence before the size is measured.
  if (mode != Mode::kRead) std::setvbuf(_file.get(), nullptr, _IONBF, 0);

  const int64_t size = _fseeki64(_file.get(), 0, SEEK_END) == 0 ? _ftelli64(_file.get()) : -1;
  if (size < 0 || !Seek(0)) {
    Close();
    return false;
  }
  _size = static_cast<uint64_t>(size);
  return true;
}

bool BinaryFile::Read(std::span<uint8_t> bytes) {
  const size_t count = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), _file.get());
  // A partial transfer still counts, so the position follows the file.
  _position += count;
  return count == bytes.size();
}

// On a stream opened for both directions, a Seek is needed between reading and writing.
bool BinaryFile::Write(std::span<const uint8_t> bytes) {
  const size_t count = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), _file.get());
  _position += count;
  return count == bytes.size();
}

bool BinaryFile::Seek(uint64_t position) {
  if (_fseeki64(_file.get(), static_cast<int64_t>(position), SEEK_SET) != 0) return false;
  _position = position;
  return true;
}

}  // namespace kavrel
