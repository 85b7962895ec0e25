#include "media_file/module_file_utility.h"

#include <algorithm>
#include <utility>

#include "media_file/file_codec.h"

namespace kavrel {

ModuleFileUtility::ModuleFileUtility(int32_t id) : _trace(kTraceFile, id) {
  _trace.Memory("ModuleFileUtility::ModuleFileUtility()");
}

ModuleFileUtility::~ModuleFileUtility() {
  _trace.Memory("ModuleFileUtility::~ModuleFileUtility()");
}

bool ModuleFileUtility::set_codec_info(const CodecInst& codec) {
  _trace.ModuleCall("ModuleFileUtility::set_codec_info(codecName= %.32s)", codec.plname);
  if (KindOfCodec(codec) == FileCodecKind::kNone) return false;
  _codec = codec;
  return true;
}

int32_t MediaReader::ReadStereo(std::span<uint8_t> /*left*/, std::span<uint8_t> /*right*/) {
  return _trace.Fail("Trying to read non-WAV as stereo audio (not supported)");
}

int32_t MediaReader::ReadVideo(std::span<uint8_t> /*out*/) {
  return _trace.Fail("AVI file not opened.");
}

bool MediaWriter::WriteVideo(std::span<const uint8_t> /*frame*/) {
  _trace.Error("AVI file not initialized");
  return false;
}

uint32_t MediaWriter::SamplesIn(size_t /*frameBytes*/) const {
  return static_cast<uint32_t>(std::max(_codec.pacsize, 0));
}

bool RangeReader::Start() {
  _positionMs = 0;
  _reading = SeekToStartPoint();
  return _reading;
}

bool RangeReader::Restart() {
  _reading = false;
  return _stream.Rewind() == 0 && Start();
}

void RangeReader::Advance(uint32_t frameMs) {
  _positionMs += frameMs;
  if (_reading && _range.stopMs > 0 && _positionMs >= _range.stopMs) {
    static_cast<void>(Restart());  // A reader that cannot restart stops reading.
  }
}

bool ReadFully(InStream& stream, std::span<uint8_t> bytes) {
  return std::cmp_equal(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())),
                        bytes.size());
}

bool WriteFully(OutStream& stream, std::span<const uint8_t> bytes) {
  return stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace kavrel
