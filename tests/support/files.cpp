/*
 * Gives tests temporary directories, whole-file reads and writes, PCM conversion and a stream held
 * in memory. Paths pass through NativePath on their way to the filesystem. MemoryStream has one
 * position for reading and writing, so a test rewinds it to read back what it wrote.
 */
#include "support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/byte_io.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

// A plain string would be taken in the ANSI code page on Windows; char8_t marks it as UTF-8.
fs::path NativePath(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false where the directory already exists, so a taken name leads to
  // another draw.
  do {
    const auto base = (fs::temp_directory_path() / "orvane-").generic_u8string();
    _path = std::string(base.begin(), base.end()) + std::to_string(random());
  } while (!fs::create_directory(NativePath(_path)));
}

TempDir::~TempDir() {
  // The overload with an error code does not throw for a file that cannot be removed, which in a
  // destructor would end the program.
  std::error_code ignored;
  fs::remove_all(NativePath(_path), ignored);
}

bool FileExists(const std::string& path) { return fs::exists(NativePath(path)); }

Bytes ReadFile(const std::string& path) {
  Bytes bytes(static_cast<size_t>(fs::file_size(NativePath(path))));
  std::ifstream file(NativePath(path), std::ios::binary);
  file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes));
  if (!file) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::string ReadTextFile(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  std::string text(bytes.begin(), bytes.end());
  std::erase(text, '\r');
  return text;
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream file(NativePath(path), std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  // Short writes wait in the buffer, so a full disk may show only at the flush.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

Bytes ToPcm(SampleView samples) {
  Bytes bytes(samples.size_bytes());
  ByteWriter writer(bytes);
  for (const int16_t sample : samples) writer.U16Le(sample);
  return bytes;
}

Samples FromPcm(std::span<const uint8_t> bytes) {
  // An odd last byte is dropped: 5 bytes give 2 samples.
  Samples samples(bytes.size() / 2);
  ByteReader reader(bytes);
  for (int16_t& sample : samples) sample = static_cast<int16_t>(reader.U16Le());
  return samples;
}

int32_t MemoryStream::Read(void* buf, int32_t len) {
  const size_t count = std::min<size_t>(std::max(len, 0), bytes.size() - position);
  std::copy_n(bytes.data() + position, count, static_cast<uint8_t*>(buf));
  position += count;
  return static_cast<int32_t>(count);
}

bool MemoryStream::Write(const void* buf, int32_t len) {
  if (len < 0 || position + len > capacity) return false;
  // Overwriting keeps what lies beyond: 4 bytes written at position 0 of 44 leave 44.
  bytes.resize(std::max(bytes.size(), position + len));
  std::ranges::copy(AsBytes(buf, len), bytes.data() + position);
  position += len;
  return true;
}

int32_t MemoryStream::Rewind() {
  if (!rewindable) return -1;
  position = 0;
  return 0;
}

}  // namespace kavrel::test
