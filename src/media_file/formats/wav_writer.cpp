/*
 * Writes WAV files whose sizes become known only at the end. Start puts down a 44-byte header for
 * no samples, WriteAudio appends and counts bytes, and Finish rewinds and writes the header again
 * with that count. RepairWavHeader does the same for a file left without a Finish, taking the
 * count from the file's size. All of them build the header with MakeHeader, so its layout must
 * keep its length.
 */
#include <algorithm>
#include <array>

#include "media_file/binary_file.h"
#include "media_file/formats/wav_file.h"

namespace kavrel {
namespace {

/// What the RIFF size counts besides the samples.
constexpr uint32_t kRiffOverheadBytes = WavHeader::kBytes - ChunkHeader::kBytes;
// The RIFF size has 32 bits and includes 36 bytes of overhead, which leaves 4294967295 - 36 =
// 4294967259 for samples.
constexpr uint64_t kMaxDataBytes = UINT32_MAX - kRiffOverheadBytes;

/// The sizes count whole 10 ms blocks only.
std::array<uint8_t, WavHeader::kBytes> MakeHeader(const WaveFormat& format, uint64_t dataBytes) {
  // For 16-bit mono at 16 kHz a block is 32000 / 100 = 320 bytes, so 1000 bytes of data are
  // entered as 960 and the RIFF size as 996. The rate must be at least 100 bytes a second, or the
  // next line divides by zero.
  const uint32_t blockBytes = format.averageBytesPerSecond / 100;
  const auto wholeBlocksBytes = static_cast<uint32_t>(dataBytes / blockBytes * blockBytes);

  // Left uninitialized, because the writes below fill it exactly: 8 + 4 + 8 + 16 + 8 = 44.
  std::array<uint8_t, WavHeader::kBytes> header;
  ByteWriter writer(header);
  ChunkHeader{FourCc("RIFF"), wholeBlocksBytes + kRiffOverheadBytes}.Write(writer);
  writer.U32Le(FourCc("WAVE"));
  ChunkHeader{FourCc("fmt "), WaveFormat::kBytes}.Write(writer);
  format.Write(writer);
  ChunkHeader{FourCc("data"), wholeBlocksBytes}.Write(writer);
  return header;
}

class WavWriter final : public MediaWriter {
 public:
  WavWriter(int32_t id, OutStream& stream) : MediaWriter(id), _stream(stream) {}

  int32_t Start(const CodecInst& codec) {
    _trace.ModuleCall("ModuleFileUtility::InitWavWriting(wav= %p, codec=%.32s)",
                      static_cast<void*>(&_stream), codec.plname);
    if (!set_codec_info(codec) || codec.channels < 0 || codec.channels > 2) {
      return _trace.Fail("codecInst identifies unsupported codec!");
    }
    // A channel count of 0 passes the check above and is written as mono.
    const auto format =
        WaveFormat::ForCodec(codec, static_cast<uint16_t>(std::max(codec.channels, 1)));
    if (!format) return _trace.Fail("codecInst identifies unsupported codec for WAV file!");
    _format = *format;
    // No samples are counted yet, so the data size is 0 and the RIFF size 36.
    return WriteWavHeader() ? 0 : -1;
  }

  bool WriteAudio(std::span<const uint8_t> frame) override {
    _trace.Stream("ModuleFileUtility::WriteWavData(out= %p, buf= %p, dataLen= %zu)",
                  static_cast<void*>(&_stream), static_cast<const void*>(frame.data()),
                  frame.size());
    // The limit is tested before the write, so a frame that would pass it leaves the file as it
    // was. Only frames written in full are counted.
    if (_dataBytes + frame.size() > kMaxDataBytes || !WriteFully(_stream, frame)) return false;
    _dataBytes += frame.size();
    return true;
  }

  /// A stream that cannot be rewound keeps its sizes of 0, as a live stream's header does.
  bool Finish() override {
    _trace.ModuleCall("ModuleFileUtility::UpdateWavHeader(wav= %p)", static_cast<void*>(&_stream));
    // This has to be the last call: the stream then stands just behind the header, and another
    // frame would overwrite the first samples.
    return _stream.Rewind() != 0 || WriteWavHeader();
  }

  uint32_t SamplesIn(size_t frameBytes) const override {
    if (_format.formatTag != WaveFormat::kPcm) return MediaWriter::SamplesIn(frameBytes);
    // blockAlign spans all channels, so 640 bytes of 16-bit stereo are 640 / 4 = 160 samples.
    return static_cast<uint32_t>(frameBytes / _format.blockAlign);
  }

 private:
  bool WriteWavHeader() {
    _trace.ModuleCall(
        "ModuleFileUtility::WriteWavHeader(format= PCM %u KHz, bytesPerSample= %u, channels= %d, "
        "format= %d, dataLength= %u)",
        _format.samplesPerSecond / 1000, _format.BytesPerSample(), _format.channels,
        _format.formatTag, static_cast<uint32_t>(_dataBytes));
    return WriteFully(_stream, MakeHeader(_format, _dataBytes));
  }

  OutStream& _stream;
  WaveFormat _format;
  uint64_t _dataBytes = 0;
};

}  // namespace

std::unique_ptr<MediaWriter> InitWavWriting(int32_t id, OutStream& stream, const CodecInst& codec) {
  auto writer = std::make_unique<WavWriter>(id, stream);
  return writer->Start(codec) == 0 ? std::move(writer) : nullptr;
}

void RepairWavHeader(const char* fileNameUTF8) {
  // The format lies behind "RIFF", its size and "WAVE" (12 bytes) and the "fmt " chunk header (8),
  // where MakeHeader puts it.
  constexpr size_t kFormatOffset = 20;
  BinaryFile file;
  std::array<uint8_t, WavHeader::kBytes> header;
  if (!file.Open(fileNameUTF8, BinaryFile::Mode::kUpdate) || file.Size() < header.size() ||
      !file.Read(header))
    return;
  ByteReader reader(header);
  reader.Skip(kFormatOffset);
  const WaveFormat format = WaveFormat::Read(reader);
  // Below 100 bytes a second MakeHeader would divide by zero. The seek is needed because reading
  // the header has moved the file position past it.
  if (format.averageBytesPerSecond >= 100 && file.Seek(0))
    // The samples are written already; a header that fails leaves the one written at the start.
    static_cast<void>(file.Write(MakeHeader(format, file.Size() - header.size())));
}

}  // namespace kavrel
