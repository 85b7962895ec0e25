/*
 * Reads and writes headerless 16-bit mono samples at a rate the caller names, since the data
 * itself carries none. Both sides first build an L16 codec from that rate. The reader's frame size
 * follows from the codec, so it must be set before a byte is read. ReadAudio hands out 10 ms
 * frames and, when the stream runs dry, rewinds it and completes the frame from the start point.
 * The writer passes its input through unchanged.
 */
#include "media_file/formats/pcm_file.h"

#include <algorithm>
#include <array>

#include "platform/text.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

/// 10 ms at 32 kHz.
constexpr size_t kMaxFrameBytes = 640;

CodecInst PcmCodec(int32_t frequencyHz) {
  // The packet size is 20 ms at 8000 Hz (160 samples) and at 16000 Hz (320), but 10 ms at 32000 Hz
  // (320). The rate counts bits: 8000 * 16 = 128000 a second.
  CodecInst codec{.plfreq = frequencyHz,
                  .pacsize = frequencyHz == 8000 ? 160 : 320,
                  .channels = 1,
                  .rate = WrapMul32(frequencyHz, 16)};
  static_cast<void>(CopyText(codec.plname, "L16"));  // The name fits.
  return codec;
}

class PcmReader final : public RangeReader {
 public:
  PcmReader(int32_t id, InStream& stream, PlayRange range) : RangeReader(id, stream, range) {}

  bool Open(int32_t frequencyHz) {
    _trace.DebugInfo("ModuleFileUtility::InitPCMReading(pcm= %p, start=%u, stop=%u, freq=%d)",
                     static_cast<void*>(&_stream), _range.startMs, _range.stopMs, frequencyHz);
    return set_codec_info(PcmCodec(frequencyHz)) && Start();
  }

  int32_t ReadAudio(std::span<uint8_t> out) override {
    _trace.Stream("ModuleFileUtility::ReadPCMData(pcm= %p, outData= %p, bufSize= %zu)",
                  static_cast<void*>(&_stream), static_cast<void*>(out.data()), out.size());
    if (out.size() < FrameBytes())
      return _trace.Fail("ReadPCMData: buffer not long enough for a 10ms frame.");
    if (!_reading) return _trace.Fail(kTraceStream, "ReadPCMData: end of file");

    const auto frame = out.first(FrameBytes());
    size_t count = ReadWholeSamples(frame);
    bool rewound = false;
    if (count < frame.size()) {
      _reading = false;
      rewound = _stream.Rewind() == 0;
      // The new pass fills only what the old one left open, so a loop has no gap: with 100 of 320
      // bytes read, the other 220 come from the start point on. If the refill fails, count stays
      // at 100 and the short frame goes out.
      if (rewound && Start() && ReadFully(_stream, frame.subspan(count))) count = frame.size();
    }
    // Start() has run since the flag was first cleared, so a failed refill must clear it again.
    if (count < frame.size()) _reading = false;
    if (count == 0) {
      return rewound ? _trace.Fail("ReadPCMData: Failed to rewind audio file.")
                     : _trace.Fail(kTraceStream, "ReadPCMData: end of file");
    }
    // A short last frame counts as a full 10 ms too.
    Advance(10);
    return static_cast<int32_t>(count);
  }

 private:
  // 16000 Hz gives 160 samples or 320 bytes; 32000 Hz gives 640 bytes, which just fills
  // kMaxFrameBytes.
  size_t FrameBytes() const { return static_cast<size_t>(_codec.plfreq) / 100 * sizeof(int16_t); }

  /// A stray last byte would swap the halves of every sample in the next pass of a loop.
  size_t ReadWholeSamples(std::span<uint8_t> frame) {
    const auto wanted = static_cast<int32_t>(frame.size());
    // A negative result from Read counts as no data, and an odd count is rounded down: 161 bytes
    // become 160.
    return static_cast<size_t>(std::clamp(_stream.Read(frame.data(), wanted), 0, wanted)) / 2 * 2;
  }

  bool SeekToStartPoint() override {
    std::array<uint8_t, kMaxFrameBytes> scratch;
    // Only whole frames are skipped: counted from 0, a start point of 25 ms takes three of them
    // and lands on 30 ms.
    for (; _positionMs < _range.startMs; _positionMs += 10) {
      if (!ReadFully(_stream, std::span(scratch).first(FrameBytes()))) return false;
    }
    return true;
  }
};

class PcmWriter final : public MediaWriter {
 public:
  PcmWriter(int32_t id, OutStream& stream) : MediaWriter(id), _stream(stream) {}

  int32_t Start(int32_t frequencyHz) {
    _trace.ModuleCall("ModuleFileUtility::InitPCMWriting(out= %p, freq= %d)",
                      static_cast<void*>(&_stream), frequencyHz);
    return set_codec_info(PcmCodec(frequencyHz))
               ? 0
               : _trace.Fail("CodecInst is not 8KHz PCM or 16KHz PCM!");
  }

  bool WriteAudio(std::span<const uint8_t> frame) override {
    _trace.Stream("ModuleFileUtility::WritePCMData(out= %p, buf= %p, dataLen= %zu)",
                  static_cast<void*>(&_stream), static_cast<const void*>(frame.data()),
                  frame.size());
    return WriteFully(_stream, frame);
  }

  uint32_t SamplesIn(size_t frameBytes) const override {
    return static_cast<uint32_t>(frameBytes / sizeof(int16_t));
  }

 private:
  OutStream& _stream;
};

}  // namespace

std::unique_ptr<MediaReader> InitPCMReading(int32_t id, InStream& stream, PlayRange range,
                                            int32_t frequencyHz) {
  auto reader = std::make_unique<PcmReader>(id, stream, range);
  return reader->Open(frequencyHz) ? std::move(reader) : nullptr;
}

std::unique_ptr<MediaWriter> InitPCMWriting(int32_t id, OutStream& stream, int32_t frequencyHz) {
  auto writer = std::make_unique<PcmWriter>(id, stream);
  return writer->Start(frequencyHz) == 0 ? std::move(writer) : nullptr;
}

}  // namespace kavrel
