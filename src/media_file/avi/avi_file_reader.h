// Reads the chunks of one stream of an AVI file in file order, without using its index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "media_file/avi/avi_file.h"

namespace kavrel {

class AviFileReader : public AviFile {
 public:
  enum class StreamType { kAudio = 0, kVideo = 1 };

  /// Reads the headers of the first video and the first audio stream. 0, or -1 for a file that is
  /// damaged, has neither, or may only be read through its index.
  [[nodiscard]] int32_t Open(StreamType type, const char* fileNameUTF8, bool loop);

  /// Both return the size of the next chunk, which is 0 for an empty one. -1 at the end of the
  /// file, for the other kind of stream, and for a chunk larger than `buffer`, which is skipped.
  [[nodiscard]] int32_t ReadVideo(std::span<uint8_t> buffer);
  [[nodiscard]] int32_t ReadAudio(std::span<uint8_t> buffer);

 private:
  struct Chunk : ChunkHeader {
    uint64_t end;  // behind the padding
  };

  [[nodiscard]] std::optional<Chunk> NextChunk();
  /// The next chunk, if it is a list of this type; the file is then at its first member.
  [[nodiscard]] std::optional<Chunk> NextList(std::string_view type);
  /// The record at the start of the next chunk, if that has this id. The file is then behind the
  /// chunk, and `excess` holds the first bytes that followed the record.
  template <typename Record>
  [[nodiscard]] std::optional<Record> NextRecord(std::string_view id,
                                                 std::vector<uint8_t>* excess = nullptr);
  [[nodiscard]] bool ReadCode(std::string_view code);
  [[nodiscard]] bool ReadConfigBytes(size_t available, std::vector<uint8_t>& bytes);

  [[nodiscard]] bool ReadHeaders();
  [[nodiscard]] bool ReadStreamList(uint32_t streamNumber);
  [[nodiscard]] bool ReadVideoStream(const AviStreamHeader& header, uint64_t listEnd);
  [[nodiscard]] bool FindMoviList();
  [[nodiscard]] int32_t ReadMoviSubChunk(std::span<uint8_t> buffer, uint32_t chunkId,
                                         uint32_t otherChunkId);

  StreamType _type = StreamType::kVideo;
  bool _loop = false;
  uint32_t _videoNumber = 0;
  uint32_t _audioNumber = 0;
  uint64_t _firstChunkPosition = 0;
};

}  // namespace kavrel
