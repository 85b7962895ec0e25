// Writes an AVI file: 2048 bytes of headers, the media chunks in the order given, and an index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media_file/avi/avi_file.h"

namespace kavrel {

/// Results are -1 for failure. A chunk that cannot be written leaves the chunks before it intact.
class AviFileWriter : public AviFile {
 public:
  /// Sizes and offsets are 32 bits wide, and many readers take them as signed.
  static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 31;

  explicit AviFileWriter(uint64_t maxFileBytes = kMaxFileBytes) : _maxFileBytes(maxFileBytes) {}
  ~AviFileWriter() { static_cast<void>(Close()); }  // A destructor has no one to tell.

  /// Streams are declared before the file is created.
  [[nodiscard]] int32_t CreateVideoStream(const AviVideoStream& stream);
  [[nodiscard]] int32_t CreateAudioStream(const AviAudioStream& stream);
  [[nodiscard]] int32_t Create(const char* fileNameUTF8);

  /// Both return the bytes added to the file, and fail rather than let it outgrow its limit.
  [[nodiscard]] int32_t WriteVideo(std::span<const uint8_t> data);
  [[nodiscard]] int32_t WriteAudio(std::span<const uint8_t> data);

  /// Writes the index and the final sizes.
  [[nodiscard]] int32_t Close();

 private:
  struct IndexEntry {
    static constexpr size_t kBytes = 16;

    ChunkHeader chunk;
    uint32_t offset;  // from the "movi" code
  };

  [[nodiscard]] int32_t WriteChunk(uint32_t id, std::span<const uint8_t> data,
                                   AviStreamHeader& stream);
  [[nodiscard]] bool WriteIndex();
  [[nodiscard]] bool WriteHeaders(bool indexed);
  AviMainHeader MainHeader() const;

  const uint64_t _maxFileBytes;
  uint64_t _moviEnd = 0;
  std::vector<IndexEntry> _index;
};

}  // namespace kavrel
