/*
 * Stores coded frames without looking into them, as a kind byte followed by length-prefixed
 * payloads. The writer puts down the kind once and then a length and a payload for each frame. The
 * reader checks the kind against the caller's codec, returns one payload a call, and at the end of
 * the stream rewinds and passes the kind byte again before it goes on. Both hold the stream by
 * reference, so it must outlive them.
 */
#include "media_file/formats/pre_encoded_file.h"

#include <array>
#include <optional>

#include "media_file/file_codec.h"
#include "platform/byte_io.h"

namespace kavrel {
namespace {

class PreEncodedReader final : public MediaReader {
 public:
  PreEncodedReader(int32_t id, InStream& stream) : MediaReader(id), _stream(stream) {}

  int32_t Start(const CodecInst& codec) {
    _trace.ModuleCall("ModuleFileUtility::InitPreEncodedReading(in= %p, codecInst= %.32s)",
                      static_cast<void*>(&_stream), codec.plname);
    // The codec has to be set first, because ReadKind compares the file's byte with the kind of
    // _codec.
    if (!set_codec_info(codec)) return _trace.Fail("Pre-encoded file send codec mismatch!");
    return ReadKind() ? 0 : _trace.Fail("Pre-encoded file format codec mismatch!");
  }

  int32_t ReadAudio(std::span<uint8_t> out) override {
    _trace.Stream("ModuleFileUtility::ReadPreEncodedData(in= %p, outData= %p, bufferSize= %zu)",
                  static_cast<void*>(&_stream), static_cast<void*>(out.data()), out.size());
    auto length = ReadLength();
    // Failing to read a length is what marks the end. There is one retry only, so a file that
    // holds nothing but its kind byte fails instead of looping for ever. A stored length of 0 is
    // still a value and does not count as the end.
    if (!length && _stream.Rewind() == 0 && ReadKind()) length = ReadLength();
    if (!length) return -1;
    // The buffer must hold the longest payload in the file, which can be 65535 bytes.
    if (*length > out.size()) {
      return _trace.Fail("buffer not large enough to read %d bytes of pre-encoded data!", *length);
    }
    // A payload that is cut short fails at once, without a rewind.
    return ReadFully(_stream, out.first(*length)) ? *length : -1;
  }

 private:
  bool ReadKind() {
    std::array<uint8_t, 1> kind;
    // A byte that matches no named kind still converts; it just compares unequal.
    return ReadFully(_stream, kind) && FileCodecKind{kind[0]} == KindOfCodec(_codec);
  }

  std::optional<uint16_t> ReadLength() {
    std::array<uint8_t, 2> bytes;
    if (!ReadFully(_stream, bytes)) return std::nullopt;
    // The low byte comes first: 0x2C 0x01 is 300.
    return ByteReader(bytes).U16Le();
  }

  InStream& _stream;
};

class PreEncodedWriter final : public MediaWriter {
 public:
  PreEncodedWriter(int32_t id, OutStream& stream) : MediaWriter(id), _stream(stream) {}

  int32_t Start(const CodecInst& codec) {
    _trace.ModuleCall("ModuleFileUtility::InitFormatedWriting(out= %p, codecInst= %.32s)",
                      static_cast<void*>(&_stream), codec.plname);
    if (!set_codec_info(codec)) return _trace.Fail("CodecInst not recognized!");
    return WriteFully(_stream, std::array{static_cast<uint8_t>(KindOfCodec(codec))}) ? 0 : -1;
  }

  bool WriteAudio(std::span<const uint8_t> frame) override {
    _trace.Stream("ModuleFileUtility::WritePreEncodedData(out= %p, inData= %p, dataLen= %zu)",
                  static_cast<void*>(&_stream), static_cast<const void*>(frame.data()),
                  frame.size());
    // Checked before anything is written. A length of 65536 would be stored as 0, and the reader
    // would then take payload bytes for the next length.
    if (frame.size() > UINT16_MAX) return false;
    std::array<uint8_t, 2> length;
    ByteWriter(length).U16Le(static_cast<uint32_t>(frame.size()));
    return WriteFully(_stream, length) && WriteFully(_stream, frame);
  }

 private:
  OutStream& _stream;
};

}  // namespace

std::unique_ptr<MediaReader> InitPreEncodedReading(int32_t id, InStream& stream,
                                                   const CodecInst& codec) {
  auto reader = std::make_unique<PreEncodedReader>(id, stream);
  return reader->Start(codec) == 0 ? std::move(reader) : nullptr;
}

std::unique_ptr<MediaWriter> InitFormatedWriting(int32_t id, OutStream& stream,
                                                 const CodecInst& codec) {
  auto writer = std::make_unique<PreEncodedWriter>(id, stream);
  return writer->Start(codec) == 0 ? std::move(writer) : nullptr;
}

}  // namespace kavrel
