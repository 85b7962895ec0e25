/*
 * Builds an AVI file front to back. Streams are declared first, then Create writes a provisional
 * header block, the media calls append chunks and note them in an in-memory index, and Close
 * appends that index and overwrites the header block with the final sizes. _moviEnd marks the end
 * of the last complete chunk, and the size limit, index offsets and header sizes are derived from
 * it.
 */
#include "media_file/avi/avi_file_writer.h"

#include <algorithm>
#include <array>

namespace kavrel {
namespace {

// The offsets add up to 2036 + 8 + 4 = 2048, so media starts at the same byte whichever streams
// the headers describe.
constexpr size_t kMoviListOffset = 2036;
constexpr size_t kMoviCodeOffset = kMoviListOffset + ChunkHeader::kBytes;
constexpr size_t kFirstChunkOffset = kMoviCodeOffset + 4;
constexpr char kStreamName[] = "Kavrel.avi ";

/// Writes a chunk whose contents `body` supplies.
template <typename Body>
void PutChunk(ByteWriter& writer, std::string_view id, Body body) {
  // Space for the header is taken before the body runs and filled once the size is known. The size
  // leaves out the padding: 5 bytes of contents are recorded as 5 and followed by one zero byte.
  ByteWriter header(writer.Take(ChunkHeader::kBytes));
  const size_t start = writer.Position();
  body();
  const auto size = static_cast<uint32_t>(writer.Position() - start);
  ChunkHeader{FourCc(id), size}.Write(header);
  writer.Zeros(size % 2);
}

template <typename Body>
void PutList(ByteWriter& writer, std::string_view type, Body body) {
  PutChunk(writer, "LIST", [&] {
    // Written inside the body, so the list's size counts these four bytes too.
    writer.U32Le(FourCc(type));
    body();
  });
}

template <typename Format>
void PutStreamList(ByteWriter& writer, const AviStreamHeader& header, Format putFormat) {
  PutList(writer, "strl", [&] {
    PutChunk(writer, "strh", [&] { header.Write(writer); });
    putFormat();
    PutChunk(writer, "strn", [&] { writer.Bytes(AsBytes(kStreamName, sizeof(kStreamName))); });
  });
}

void PutVideoFormat(ByteWriter& writer, const AviVideoStream& video) {
  // M4S2 carries its configuration bytes directly behind the format; other codings get a separate
  // chunk, and only if there are bytes to store.
  const bool configInFormat = video.header.handler == FourCc("M4S2");
  PutChunk(writer, "strf", [&] {
    video.format.Write(writer);
    if (configInFormat) writer.Bytes(video.configBytes);
  });
  if (!configInFormat && !video.configBytes.empty()) {
    PutChunk(writer, "strd", [&] { writer.Bytes(video.configBytes); });
  }
}

void PutAudioFormat(ByteWriter& writer, const AviAudioStream& audio) {
  PutChunk(writer, "strf", [&] {
    audio.format.Write(writer);
    writer.U16Le(0);  // no further bytes follow
  });
}

}  // namespace

int32_t AviFileWriter::CreateVideoStream(const AviVideoStream& stream) {
  // Refused once the file is open, because its headers and the audio chunk id already depend on
  // which streams exist.
  if (_file.IsOpen()) return -1;
  _video = stream;
  return 0;
}

int32_t AviFileWriter::CreateAudioStream(const AviAudioStream& stream) {
  if (_file.IsOpen()) return -1;
  _audio = stream;
  return 0;
}

int32_t AviFileWriter::Create(const char* fileNameUTF8) {
  if (_file.IsOpen() || (!_video && !_audio) ||
      !_file.Open(fileNameUTF8, BinaryFile::Mode::kCreate))
    return -1;
  _moviEnd = kFirstChunkOffset;
  if (!WriteHeaders(true)) {
    _file.Close();
    return -1;
  }
  return 0;
}

int32_t AviFileWriter::WriteVideo(std::span<const uint8_t> data) {
  if (!_video) return -1;
  const bool uncompressed = _video->header.handler == FourCc("I420");
  return WriteChunk(MediaChunkId(0, uncompressed ? "db" : "dc"), data, _video->header);
}

int32_t AviFileWriter::WriteAudio(std::span<const uint8_t> data) {
  if (!_audio) return -1;
  // Stream numbers follow the order of the lists in WriteHeaders: audio is 1 beside video and 0
  // alone.
  return WriteChunk(MediaChunkId(_video ? 1 : 0, "wb"), data, _audio->header);
}

int32_t AviFileWriter::WriteChunk(uint32_t id, std::span<const uint8_t> data,
                                  AviStreamHeader& stream) {
  static constexpr std::array<uint8_t, 1> kPad{};
  const auto padding = std::span(kPad).first(data.size() % 2);
  const uint64_t chunkBytes = uint64_t{ChunkHeader::kBytes} + data.size() + padding.size();
  // Room for the index, with this chunk's entry, is reserved before anything is written. A first
  // chunk of 101 bytes takes 8 + 101 + 1 = 110 and its index 8 + 16 = 24, so the limit must be at
  // least 2048 + 110 + 24 = 2182.
  const uint64_t indexBytes =
      ChunkHeader::kBytes + uint64_t{IndexEntry::kBytes} * (_index.size() + 1);
  if (!_file.IsOpen() || _moviEnd + chunkBytes + indexBytes > _maxFileBytes) return -1;

  const ChunkHeader chunk{id, static_cast<uint32_t>(data.size())};
  std::array<uint8_t, ChunkHeader::kBytes> header;
  ByteWriter writer(header);
  chunk.Write(writer);
  if (!_file.Write(header) || !_file.Write(data) || !_file.Write(padding)) {
    static_cast<void>(_file.Seek(_moviEnd));  // whatever comes next replaces the fragment
    return -1;
  }
  // Reached only when the three writes succeeded, so a failed chunk is neither indexed nor
  // counted. The first chunk's offset is 2048 - 2044 = 4.
  _index.push_back({chunk, static_cast<uint32_t>(_moviEnd - kMoviCodeOffset)});
  _moviEnd += chunkBytes;
  ++stream.length;
  return static_cast<int32_t>(chunkBytes);
}

int32_t AviFileWriter::Close() {
  if (!_file.IsOpen()) return 0;
  // The headers overwrite bytes that exist, so they succeed even where the disk has no room for the
  // index, and the file stays readable without one.
  const bool indexed = WriteIndex();
  const bool completed = _file.Seek(0) && WriteHeaders(indexed);
  _file.Close();
  return indexed && completed ? 0 : -1;
}

bool AviFileWriter::WriteIndex() {
  std::vector<uint8_t> bytes(ChunkHeader::kBytes + IndexEntry::kBytes * _index.size());
  ByteWriter writer(bytes);
  PutChunk(writer, "idx1", [&] {
    for (const IndexEntry& entry : _index) {
      writer.U32Le(entry.chunk.id);
      writer.U32Le(0);  // flags
      writer.U32Le(entry.offset);
      writer.U32Le(entry.chunk.size);
    }
  });
  return _file.Write(bytes);
}

bool AviFileWriter::WriteHeaders(bool indexed) {
  AviMainHeader main = MainHeader();
  uint64_t fileBytes = _moviEnd;
  // If the index could not be written, neither the flag nor the RIFF size mentions it.
  if (indexed) {
    main.flags |= AviMainHeader::kHasIndex;
    fileBytes += ChunkHeader::kBytes + IndexEntry::kBytes * _index.size();
  }

  std::array<uint8_t, kFirstChunkOffset> bytes;
  ByteWriter writer(bytes);
  ChunkHeader{FourCc("RIFF"), static_cast<uint32_t>(fileBytes - ChunkHeader::kBytes)}.Write(writer);
  writer.U32Le(FourCc("AVI "));
  PutList(writer, "hdrl", [&] {
    PutChunk(writer, "avih", [&] { main.Write(writer); });
    if (_video) PutStreamList(writer, _video->header, [&] { PutVideoFormat(writer, *_video); });
    if (_audio) PutStreamList(writer, _audio->header, [&] { PutAudioFormat(writer, *_audio); });
  });
  // Fills the gap up to the movi list. The position already includes this chunk's own header when
  // the body runs.
  PutChunk(writer, "JUNK", [&] { writer.Zeros(kMoviListOffset - writer.Position()); });
  ChunkHeader{FourCc("LIST"), static_cast<uint32_t>(_moviEnd - kMoviCodeOffset)}.Write(writer);
  writer.U32Le(FourCc("movi"));
  return writer.Ok() && _file.Write(bytes);
}

AviMainHeader AviFileWriter::MainHeader() const {
  AviMainHeader main;
  main.streams = _video && _audio ? 2 : 1;
  main.flags = AviMainHeader::kTrustChunkType | AviMainHeader::kWasCaptureFile |
               (main.streams > 1 ? AviMainHeader::kInterleaved : 0);
  if (_video) {
    const AviStreamHeader& video = _video->header;
    // 30 frames per second give 33333. The lower bound of 1 prevents a division by zero.
    main.microsecondsPerFrame =
        static_cast<uint32_t>(1000000 / std::max<uint64_t>(video.RatePerSecond(), 1));
    main.totalFrames = video.length;
    main.suggestedBufferSize = video.suggestedBufferSize;
    main.width = static_cast<uint32_t>(video.frameRight);
    main.height = static_cast<uint32_t>(video.frameBottom);
  }
  return main;
}

}  // namespace kavrel
