#include "media_file/avi/avi_file_reader.h"

#include <algorithm>
#include <array>

namespace kavrel {
namespace {

/// A chunk id as the four characters that a trace prints with "%.4s".
std::array<char, 4> CodeText(uint32_t id) {
  return {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
          static_cast<char>(id >> 24)};
}

}  // namespace

int32_t AviFileReader::Open(StreamType type, const char* fileNameUTF8, bool loop) {
  if (!fileNameUTF8) return _trace.Fail("\tfileName not valid!");
  _trace.StateInfo("OpenAVIFile(%s)", fileNameUTF8);
  if (_file.IsOpen()) return -1;
  if (!_file.Open(fileNameUTF8, BinaryFile::Mode::kRead))
    return _trace.Fail("Could not open file!");
  if (!ReadHeaders()) {
    _file.Close();
    return _trace.Fail("Unsupported or corrupt AVI format");
  }
  _type = type;
  _loop = loop;
  return 0;
}

std::optional<AviFileReader::Chunk> AviFileReader::NextChunk() {
  std::array<uint8_t, ChunkHeader::kBytes> bytes;
  if (!_file.Read(bytes)) return std::nullopt;
  ByteReader reader(bytes);
  const ChunkHeader header = ChunkHeader::Read(reader);
  return Chunk{header, _file.Position() + header.size + header.size % 2};
}

bool AviFileReader::ReadCode(std::string_view code) {
  std::array<uint8_t, 4> bytes;
  return _file.Read(bytes) && ByteReader(bytes).U32Le() == FourCc(code);
}

std::optional<AviFileReader::Chunk> AviFileReader::NextList(std::string_view type) {
  const auto list = NextChunk();
  if (list && list->id == FourCc("LIST") && ReadCode(type)) return list;
  _trace.Debug("AviFile::Open(): no \"%.4s\" list where one must be", type.data());
  return std::nullopt;
}

bool AviFileReader::ReadConfigBytes(size_t available, std::vector<uint8_t>& bytes) {
  bytes.resize(std::min(available, AviVideoStream::kMaxConfigBytes));
  return _file.Read(bytes);
}

template <typename Record>
std::optional<Record> AviFileReader::NextRecord(std::string_view id, std::vector<uint8_t>* excess) {
  const auto chunk = NextChunk();
  std::array<uint8_t, Record::kBytes> bytes;
  if (!chunk || chunk->id != FourCc(id)) {
    _trace.Debug("AviFile::Open(): no \"%.4s\" chunk where one must be", id.data());
    return std::nullopt;
  }
  if (chunk->size < bytes.size()) {
    _trace.Debug("AviFile::Open(): a \"%.4s\" chunk of %u bytes, shorter than %zu", id.data(),
                 chunk->size, bytes.size());
    return std::nullopt;
  }
  if (!_file.Read(bytes) || (excess && !ReadConfigBytes(chunk->size - bytes.size(), *excess)) ||
      !_file.Seek(chunk->end)) {
    _trace.Debug("AviFile::Open(): the file ends inside a \"%.4s\" chunk", id.data());
    return std::nullopt;
  }
  ByteReader reader(bytes);
  return Record::Read(reader);
}

bool AviFileReader::ReadHeaders() {
  const auto riff = NextChunk();
  if (!riff || riff->id != FourCc("RIFF")) {
    _trace.Error("Not a RIFF file!");
    return false;
  }
  if (!ReadCode("AVI ")) {
    _trace.Error("Not an AVI file!");
    return false;
  }
  if (!NextList("hdrl")) return false;
  const auto main = NextRecord<AviMainHeader>("avih");
  if (!main) return false;
  if ((main->flags & AviMainHeader::kMustUseIndex) != 0) {
    _trace.Debug("AviFile::Open(): the file may only be read through its index");
    return false;
  }
  for (uint32_t stream = 0; stream < main->streams; ++stream) {
    if (!ReadStreamList(stream)) return false;
  }
  if (!_video && !_audio) {
    _trace.Debug("AviFile::Open(): %u streams, none of them video or audio", main->streams);
    return false;
  }
  return FindMoviList();
}

bool AviFileReader::ReadStreamList(uint32_t streamNumber) {
  const auto list = NextList("strl");
  if (!list) return false;
  const auto header = NextRecord<AviStreamHeader>("strh");
  if (!header) return false;

  if (header->type == FourCc("vids") && !_video) {
    // A recording that was never finished still says 0 here.
    if (header->length == 0) {
      _trace.Debug("AviFile::Open(): video stream %u has no frames", streamNumber);
      return false;
    }
    if (!ReadVideoStream(*header, list->end)) return false;
    _videoNumber = streamNumber;
  } else if (header->type == FourCc("auds") && !_audio) {
    const auto format = NextRecord<WaveFormat>("strf");
    if (!format) return false;
    _audio = {*header, *format};
    _audioNumber = streamNumber;
  }
  if (_file.Position() > list->end || !_file.Seek(list->end)) {
    _trace.Debug("AviFile::Open(): stream %u has chunks beyond the end of its list", streamNumber);
    return false;
  }
  return true;
}

bool AviFileReader::ReadVideoStream(const AviStreamHeader& header, uint64_t listEnd) {
  std::vector<uint8_t> configBytes;
  const auto format = NextRecord<AviBitmapHeader>("strf", &configBytes);
  if (!format) return false;
  while (_file.Position() < listEnd) {
    const auto chunk = NextChunk();
    if (!chunk || (chunk->id == FourCc("strd") && !ReadConfigBytes(chunk->size, configBytes)) ||
        !_file.Seek(chunk->end)) {
      _trace.Debug("AviFile::Open(): the file ends inside the video stream's list");
      return false;
    }
  }
  _video = {header, *format, configBytes};
  return true;
}

bool AviFileReader::FindMoviList() {
  while (const auto chunk = NextChunk()) {
    if (chunk->id == FourCc("LIST") && ReadCode("movi")) {
      _firstChunkPosition = _file.Position();
      return true;
    }
    if (!_file.Seek(chunk->end)) break;
  }
  _trace.Debug("AviFile::Open(): no \"movi\" list");
  return false;
}

int32_t AviFileReader::ReadVideo(std::span<uint8_t> buffer) {
  _trace.Debug("AviFile::ReadVideo()");
  if (_type != StreamType::kVideo) return _trace.Fail("File not open as video!");
  return ReadMoviSubChunk(buffer, MediaChunkId(_videoNumber, "dc"),
                          MediaChunkId(_videoNumber, "db"));
}

int32_t AviFileReader::ReadAudio(std::span<uint8_t> buffer) {
  _trace.Debug("AviFile::ReadAudio()");
  if (_type != StreamType::kAudio) return _trace.Fail("File not open as audio!");
  const uint32_t id = MediaChunkId(_audioNumber, "wb");
  return ReadMoviSubChunk(buffer, id, id);
}

int32_t AviFileReader::ReadMoviSubChunk(std::span<uint8_t> buffer, uint32_t chunkId,
                                        uint32_t otherChunkId) {
  if (!_file.IsOpen())
    return _trace.Fail(kTraceDebug, "AviFile::ReadMoviSubChunk(): File not open!");

  for (bool mayRewind = _loop;; mayRewind = false) {
    for (auto chunk = NextChunk(); chunk; chunk = NextChunk()) {
      // A chunk that the file does not hold in full is where the file ends.
      if (_file.Position() + chunk->size > _file.Size()) {
        _trace.Debug("AviFile::ReadMoviSubChunk(): a chunk of %u bytes is cut off", chunk->size);
        break;
      }
      const bool wanted = chunk->id == chunkId || chunk->id == otherChunkId;
      const bool fits = chunk->size <= buffer.size();
      if ((wanted && fits && !_file.Read(buffer.first(chunk->size))) || !_file.Seek(chunk->end))
        break;
      if (!wanted) continue;
      // A media file ends its playout at a read that fails or gives nothing. Other writers make
      // such chunks, so these say why, at a level that the engine's filter shows.
      if (!fits) {
        _trace.Warning(
            "AviFile::ReadMoviSubChunk(): a \"%.4s\" chunk of %u bytes is larger than the %zu "
            "bytes read at a time; playout ends there",
            CodeText(chunk->id).data(), chunk->size, buffer.size());
        return _trace.Fail(kTraceDebug, "AviFile::ReadMoviSubChunk(): AVI read buffer too small!");
      }
      if (chunk->size == 0) {
        _trace.Warning("AviFile::ReadMoviSubChunk(): an empty \"%.4s\" chunk; playout ends there",
                       CodeText(chunk->id).data());
      }
      return static_cast<int32_t>(chunk->size);
    }
    if (!mayRewind) {
      static_cast<void>(_file.Seek(_file.Size()));  // The end is reported either way.
      return _trace.Fail(kTraceDebug, "AviFile::ReadMoviSubChunk(): Reached end of AVI%29sfile!",
                         "");
    }
    _trace.Debug(
        "AviFile::ReadMoviSubChunk(): Reached end of AVI%30sdata file, starting from the "
        "beginning.",
        "");
    // A rewind that fails finds the end again and reports it.
    static_cast<void>(_file.Seek(_firstChunkPosition));
  }
}

}  // namespace kavrel
