/*
 * Parses a WAV header and plays the samples behind it in blocks of 10 ms. SeekToStartPoint reads
 * the header, derives the codec from it and skips to the start point; it does so again for each
 * new pass, so the stream must then stand at its first byte. ReadWavData fills the shared _block,
 * which ReadAudio copies or mixes down to mono and ReadStereo splits into two buffers. The count
 * of bytes left in the "data" chunk, not the end of the stream, decides where the samples end.
 */
#include <algorithm>
#include <array>

#include "media_file/file_codec.h"
#include "media_file/formats/wav_file.h"

namespace kavrel {
namespace {

/// 10 ms of 16-bit stereo at 48 kHz.
constexpr size_t kMaxBlockBytes = 1920;

// Moves forward by reading into a scratch buffer and dropping the result: 1200 bytes take steps of
// 512, 512 and 176. Zero bytes succeed without touching the stream.
bool Skip(InStream& stream, uint32_t bytes) {
  std::array<uint8_t, 512> scratch;
  while (bytes > 0) {
    const auto step = std::min<uint32_t>(bytes, scratch.size());
    if (!ReadFully(stream, std::span(scratch).first(step))) return false;
    bytes -= step;
  }
  return true;
}

// The 12 bytes are a chunk header of 8 and the form type of 4. The RIFF size is not looked at.
int32_t ReadRiffHeader(InStream& stream, const Tracer& trace) {
  std::array<uint8_t, 12> bytes;
  if (!ReadFully(stream, bytes)) return trace.Fail("Not a wave file (too short)");
  ByteReader reader(bytes);
  if (ChunkHeader::Read(reader).id != FourCc("RIFF"))
    return trace.Fail("Not a wave file (does not have RIFF)");
  if (reader.U32Le() != FourCc("WAVE")) return trace.Fail("Not a wave file (does not have WAVE)");
  return 0;
}

// Chunks may come in any number before "data", but "fmt " has to be among them, since the walk
// stops at "data". Running out of chunks also ends the loop without an error, and dataBytes then
// keeps its 0.
int32_t ReadChunksUpToData(InStream& stream, WavHeader& header, const Tracer& trace) {
  std::array<uint8_t, ChunkHeader::kBytes> chunkBytes;
  while (ReadFully(stream, chunkBytes)) {
    ByteReader chunkReader(chunkBytes);
    const ChunkHeader chunk = ChunkHeader::Read(chunkReader);
    if (chunk.id == FourCc("data")) {
      header.dataBytes = chunk.size;
      break;
    }
    if (chunk.id == FourCc("fmt ")) {
      std::array<uint8_t, WaveFormat::kBytes> formatBytes;
      // The size test comes first because the subtraction is unsigned: a chunk of 14 bytes would
      // otherwise wrap to a huge skip. A chunk of 18 bytes is read for 16 and skipped for 2.
      if (chunk.size < formatBytes.size() || !ReadFully(stream, formatBytes) ||
          !Skip(stream, chunk.size - WaveFormat::kBytes)) {
        return trace.Fail("File corrupted, reached EOF (reading fmt)");
      }
      ByteReader formatReader(formatBytes);
      header.format = WaveFormat::Read(formatReader);
    } else if (!Skip(stream, chunk.size)) {
      return trace.Fail("File corrupted, reached EOF (reading other)");
    }
  }
  return 0;
}

// The block arithmetic and the mixing below rely on these limits: one or two channels, and samples
// of one or two bytes.
int32_t CheckFormat(const WaveFormat& format, const Tracer& trace) {
  if (format.formatTag != WaveFormat::kPcm && format.formatTag != WaveFormat::kALaw &&
      format.formatTag != WaveFormat::kMuLaw) {
    return trace.Fail("Coding formatTag value=%d not supported!", format.formatTag);
  }
  if (format.channels != 1 && format.channels != 2) {
    return trace.Fail("nChannels value=%d not supported!", format.channels);
  }
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
    return trace.Fail("nBitsPerSample value=%d not supported!", format.bitsPerSample);
  }
  return 0;
}

class WavReader final : public RangeReader {
 public:
  WavReader(int32_t id, InStream& stream, PlayRange range) : RangeReader(id, stream, range) {
    _trace.ModuleCall("ModuleFileUtility::InitWavReading(wav= %p, start= %u, stop=%u)",
                      static_cast<void*>(&stream), range.startMs, range.stopMs);
  }

  int32_t ReadAudio(std::span<uint8_t> out) override {
    _trace.Stream("ModuleFileUtility::ReadWavDataAsMono(wav= %p, outData= %p, bufSize= %zu)",
                  static_cast<void*>(&_stream), static_cast<void*>(out.data()), out.size());
    // The output is mono, so it needs the bytes of one channel only. For 16-bit stereo at 16 kHz
    // that is 320, while the block read from the file has 640.
    if (out.size() < ChannelBytes())
      return _trace.Fail("ReadWavDataAsMono: output buffer is too short!");
    if (!_reading) return _trace.Fail("ReadWavDataAsMono: no longer reading file.");
    const int32_t result = ReadWavData();
    if (result < 0) return _trace.Fail("ReadWavDataAsMono: failed to read data from WAV file.");
    // The regular end returns 0 and leaves the position as it is.
    if (result == 0) return 0;

    ByteWriter mono(out);
    if (_header.format.channels == 1) {
      mono.Bytes(Block());
    } else {
      MixDownBlock(mono);
    }
    return Deliver(mono);
  }

  int32_t ReadStereo(std::span<uint8_t> left, std::span<uint8_t> right) override {
    _trace.Stream(
        "ModuleFileUtility::ReadWavDataAsStereo(wav= %p, outLeft= %p, outRight= %p, bufSize= %zu)",
        static_cast<void*>(&_stream), static_cast<void*>(left.data()),
        static_cast<void*>(right.data()), left.size());
    if (_header.format.channels != 2) {
      return _trace.Fail("ReadWavDataAsStereo: WAV file does not contain stereo data!");
    }
    if (!_reading) return _trace.Fail("ReadWavDataAsStereo: no longer reading file.");
    // Tested before the read, so a refused call loses no samples.
    if (std::min(left.size(), right.size()) < ChannelBytes()) {
      return _trace.Fail("ReadWavData: Output buffers are too short!");
    }
    if (ReadWavData() <= 0)
      return _trace.Fail("ReadWavDataAsStereo: failed to read data from WAV file.");

    ByteWriter leftWriter(left);
    ByteWriter rightWriter(right);
    // Samples alternate left and right. The block holds a whole number of pairs, so the second
    // Take always finds its sample.
    for (ByteReader pairs(Block()); pairs.Remaining() > 0;) {
      leftWriter.Bytes(pairs.Take(_header.format.BytesPerSample()));
      rightWriter.Bytes(pairs.Take(_header.format.BytesPerSample()));
    }
    // Both buffers receive the same number of bytes, and the result is the length of one.
    return Deliver(leftWriter);
  }

 private:
  size_t ChannelBytes() const {
    // At 48 kHz and 16 bits this is 480 * 2 = 960 bytes, and two channels make the 1920 of
    // kMaxBlockBytes.
    return static_cast<size_t>(_codec.plfreq / 100) * _header.format.BytesPerSample();
  }
  /// InitWavCodec accepts no rate whose block would not fit.
  std::span<uint8_t> Block() {
    return std::span(_block).first(ChannelBytes() * _header.format.channels);
  }

  bool SeekToStartPoint() override {
    const auto header = ReadWavHeader(_stream, _trace);
    if (!header) {
      _trace.Error("failed to read WAV header!");
      return false;
    }
    const auto codec = InitWavCodec(header->format, _trace);
    if (!codec) return false;
    // Block() takes its size from _header and _codec, so both must be set before the trace and the
    // skipping below.
    _header = *header;
    _codec = *codec;
    _trace.StateInfo(
        "ModuleFileUtility::ReadWavHeader: format=PCM %d KHz, sampleSize=%d, nChannels=%d, "
        "readSize=%zu, dataSize=%u, rate=%u",
        _codec.plfreq / 1000, _header.format.bitsPerSample, _codec.channels, Block().size(),
        _header.dataBytes, _header.format.averageBytesPerSecond * 8);

    // Each pass starts with the full chunk again; without this a loop would end at once.
    _bytesLeft = _header.dataBytes;
    // Skips whole blocks: counted from 0, a start point of 25 ms takes three and lands on 30 ms.
    for (; _positionMs < _range.startMs; _positionMs += 10) {
      if (!ReadBlock()) {
        _trace.Error("InitWavReading(), EOF before start position");
        return false;
      }
    }
    _trace.StateInfo("WAV header: codecName= %s, sampleSize= %d, freq= %d", _codec.plname,
                     _header.format.bitsPerSample, _codec.plfreq);
    return true;
  }

  bool ReadBlock() {
    const auto block = Block();
    // The count is tested first, so chunks that follow "data" are not played as samples. With 1000
    // bytes of data and blocks of 640, the second call finds 360 left and reads nothing.
    if (_bytesLeft < block.size() || !ReadFully(_stream, block)) return false;
    _bytesLeft -= static_cast<uint32_t>(block.size());
    return true;
  }

  /// Fills the block, from the start point again if the file is over and loops. Returns 1, or 0 at
  /// the regular end, or -1 when the file is shorter than its header says.
  int32_t ReadWavData() {
    _trace.Stream("ModuleFileUtility::ReadWavData(wav= %p, buffer= %p, dataLen= %zu)",
                  static_cast<void*>(&_stream), static_cast<void*>(_block.data()), Block().size());
    // Must be taken before Restart(), which sets _bytesLeft anew for the next pass.
    const bool regularEnd = _bytesLeft < Block().size();
    // Only one restart is tried, so data shorter than a block ends the reading instead of looping
    // for ever.
    if (ReadBlock() || (Restart() && ReadBlock())) return 1;
    _reading = false;
    return regularEnd ? 0 : -1;
  }

  void MixDownBlock(ByteWriter& mono) {
    const FileCodecKind kind = KindOfCodec(_codec);
    for (ByteReader pairs(Block()); pairs.Remaining() > 0;) {
      if (_header.format.bitsPerSample == 16) {
        // The left sample is read in a statement of its own, because C++ does not fix the order in
        // which arguments are evaluated.
        const auto left = static_cast<int16_t>(pairs.U16Le());
        mono.U16Le(static_cast<uint32_t>(MixDown(left, static_cast<int16_t>(pairs.U16Le()))));
      } else if (_header.format.formatTag == WaveFormat::kPcm) {
        // 8-bit WAV samples are unsigned with silence at 128, so they can be averaged as they are:
        // 100 and 156 give 128.
        const uint8_t left = pairs.U8();
        mono.U8(static_cast<uint32_t>(MixDown(left, pairs.U8())));
      } else {
        // G.711 codes are logarithmic and carry a sign: only their samples can be averaged.
        const int16_t left = ExpandG711(kind, pairs.U8());
        mono.U8(
            CompressG711(kind, static_cast<int16_t>(MixDown(left, ExpandG711(kind, pairs.U8())))));
      }
    }
  }

  /// Comes last in a read, because a restart at the stop point overwrites the block.
  int32_t Deliver(const ByteWriter& written) {
    Advance(10);
    return static_cast<int32_t>(written.Position());
  }

  WavHeader _header;
  uint32_t _bytesLeft = 0;  // of the "data" chunk
  std::array<uint8_t, kMaxBlockBytes> _block{};
};

}  // namespace

std::optional<WavHeader> ReadWavHeader(InStream& stream, const Tracer& trace) {
  trace.ModuleCall("ModuleFileUtility::ReadWavHeader(wav= %p)", static_cast<void*>(&stream));
  WavHeader header;
  // The order matters: each step reads on from where the last one left the stream, and the format
  // can be checked only after the chunks are read.
  if (ReadRiffHeader(stream, trace) != 0 || ReadChunksUpToData(stream, header, trace) != 0 ||
      CheckFormat(header.format, trace) != 0) {
    return std::nullopt;
  }
  return header;
}

std::unique_ptr<MediaReader> InitWavReading(int32_t id, InStream& stream, PlayRange range) {
  auto reader = std::make_unique<WavReader>(id, stream, range);
  return reader->Start() ? std::move(reader) : nullptr;
}

}  // namespace kavrel
