/*
 * Reads and writes iLBC files: a 9-byte text line naming the frame length, then frames of one
 * fixed size with nothing between them. That line decides the mode, and the mode gives the reader
 * its frame size, time step and codec. The header must therefore be read before any frame, which
 * SeekToStartPoint does.
 */
#include "media_file/formats/compressed_file.h"

#include <array>

#include "platform/byte_io.h"
#include "platform/text.h"

namespace kavrel {
namespace {

constexpr size_t kHeaderBytes = 9;
// The larger frame size in kModes, so one scratch buffer serves both modes.
constexpr size_t kMaxFrameBytes = 50;
constexpr IlbcMode kModes[] = {
    {"#!iLBC20\n", FileCodecKind::kIlbc20Ms, 20, 38},
    {"#!iLBC30\n", FileCodecKind::kIlbc30Ms, 30, 50},
};

// Eight samples per millisecond give packet sizes of 160 and 240, the values by which KindOfCodec
// tells the modes apart.
CodecInst IlbcCodec(const IlbcMode& mode) {
  // The rate is that of 30 ms frames in both modes; the decoder goes by the size of a frame.
  CodecInst codec{.pltype = 102,
                  .plfreq = 8000,
                  .pacsize = static_cast<int32_t>(mode.frameMs * 8),
                  .channels = 1,
                  .rate = 13300};
  static_cast<void>(CopyText(codec.plname, "ilbc"));  // The name fits.
  return codec;
}

class CompressedReader final : public RangeReader {
 public:
  CompressedReader(int32_t id, InStream& stream, PlayRange range) : RangeReader(id, stream, range) {
    _trace.Debug("ModuleFileUtility::InitCompressedReading(in= %p, start= %u, stop= %u)",
                 static_cast<void*>(&stream), range.startMs, range.stopMs);
  }

  int32_t ReadAudio(std::span<uint8_t> out) override {
    _trace.Stream("ModuleFileUtility::ReadCompressedData(in= %p, outData= %p, bytes= %zu)",
                  static_cast<void*>(&_stream), static_cast<void*>(out.data()), out.size());
    if (!_reading) return _trace.Fail("not currently reading!");
    if (out.size() < _mode.frameBytes)
      return _trace.Fail("output buffer is too short to read ILBC compressed data.");
    const auto frame = out.first(_mode.frameBytes);
    // If the frame cannot be read in full, one restart is tried and the read repeated. If that
    // fails too, reading is switched off and later calls fail at once.
    if (!ReadFully(_stream, frame) && !(Restart() && ReadFully(_stream, frame))) {
      _reading = false;
      return -1;
    }
    Advance(_mode.frameMs);
    return static_cast<int32_t>(frame.size());
  }

 private:
  bool SeekToStartPoint() override {
    const IlbcMode* mode = ReadIlbcHeader(_stream);
    if (!mode) return false;
    _mode = *mode;
    _codec = IlbcCodec(_mode);

    std::array<uint8_t, kMaxFrameBytes> scratch;
    // From position 0, a start of 100 ms drops the 20 ms frames at 0 to 100, six in number, and
    // leaves the position at 120. A start of 0 drops none.
    for (; _range.startMs > 0 && _positionMs <= _range.startMs; _positionMs += _mode.frameMs) {
      if (!ReadFully(_stream, std::span(scratch).first(_mode.frameBytes))) return false;
    }
    return true;
  }

  IlbcMode _mode{};
};

class CompressedWriter final : public MediaWriter {
 public:
  CompressedWriter(int32_t id, OutStream& stream) : MediaWriter(id), _stream(stream) {}

  int32_t Start(const CodecInst& codec) {
    _trace.Debug("ModuleFileUtility::InitCompressedWriting(out= %p, codecName= %.32s)",
                 static_cast<void*>(&_stream), codec.plname);
    for (const IlbcMode& mode : kModes) {
      // No mode has kNone, so an unsupported codec leaves the loop and fails before anything is
      // written.
      if (mode.kind != KindOfCodec(codec)) continue;
      _codec = codec;
      return WriteFully(_stream, AsBytes(mode.headerLine.data(), kHeaderBytes)) ? 0 : -1;
    }
    return _trace.Fail("codecInst defines unsupported compression codec!");
  }

  bool WriteAudio(std::span<const uint8_t> frame) override {
    _trace.Stream("ModuleFileUtility::WriteCompressedData(out= %p, buf= %p, dataLen= %zu)",
                  static_cast<void*>(&_stream), static_cast<const void*>(frame.data()),
                  frame.size());
    // The frame's size is neither checked nor stored. The reader cuts the stream into pieces of 38
    // or 50 bytes, so callers must pass whole frames of the chosen mode.
    return WriteFully(_stream, frame);
  }

 private:
  OutStream& _stream;
};

}  // namespace

// Consumes the 9 bytes, which leaves the stream at the first frame. The result points into the
// static table, so it stays valid.
const IlbcMode* ReadIlbcHeader(InStream& stream) {
  std::array<char, kHeaderBytes> line;
  if (!ReadFully(stream, AsWritableBytes(line.data(), line.size()))) return nullptr;
  for (const IlbcMode& mode : kModes) {
    if (mode.headerLine == TextIn(line)) return &mode;
  }
  return nullptr;
}

std::unique_ptr<MediaReader> InitCompressedReading(int32_t id, InStream& stream, PlayRange range) {
  auto reader = std::make_unique<CompressedReader>(id, stream, range);
  return reader->Start() ? std::move(reader) : nullptr;
}

std::unique_ptr<MediaWriter> InitCompressedWriting(int32_t id, OutStream& stream,
                                                   const CodecInst& codec) {
  auto writer = std::make_unique<CompressedWriter>(id, stream);
  return writer->Start(codec) == 0 ? std::move(writer) : nullptr;
}

}  // namespace kavrel
