// The headers of an AVI file with one video stream and at most one audio stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "media_file/binary_file.h"
#include "media_file/riff.h"
#include "platform/byte_io.h"
#include "platform/trace.h"

namespace kavrel {

/// The "avih" chunk. Fields that are always 0 here are left out, as in the records below.
struct AviMainHeader {
  static constexpr size_t kBytes = 56;
  static constexpr uint32_t kHasIndex = 0x10;
  static constexpr uint32_t kMustUseIndex = 0x20;
  static constexpr uint32_t kInterleaved = 0x100;
  static constexpr uint32_t kTrustChunkType = 0x800;
  static constexpr uint32_t kWasCaptureFile = 0x10000;

  uint32_t microsecondsPerFrame = 0;
  uint32_t flags = 0;
  uint32_t totalFrames = 0;
  uint32_t streams = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  static AviMainHeader Read(ByteReader& reader);
  void Write(ByteWriter& writer) const;
};

/// The "strh" chunk.
struct AviStreamHeader {
  static constexpr size_t kBytes = 56;

  uint32_t type = 0;
  uint32_t handler = 0;
  uint32_t scale = 1;  ///< rate / scale is the frames or samples per second
  uint32_t rate = 0;
  uint32_t length = 0;  ///< in chunks
  uint32_t suggestedBufferSize = 0;
  uint32_t sampleSize = 0;
  int16_t frameRight = 0;
  int16_t frameBottom = 0;

  static AviStreamHeader Read(ByteReader& reader);
  void Write(ByteWriter& writer) const;

  /// rate / scale, rounded.
  uint64_t RatePerSecond() const;
};

/// The start of a video stream's "strf" chunk.
struct AviBitmapHeader {
  static constexpr size_t kBytes = 40;

  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;

  static AviBitmapHeader Read(ByteReader& reader);
  void Write(ByteWriter& writer) const;
};

struct AviVideoStream {
  static constexpr size_t kMaxConfigBytes = 64;

  AviStreamHeader header;
  AviBitmapHeader format;
  std::vector<uint8_t> configBytes;  ///< what the decoder needs out of band
};

struct AviAudioStream {
  AviStreamHeader header;
  WaveFormat format;
};

/// What reader and writer share. An object serves one file once, under its owner's lock.
class AviFile {
 public:
  const std::optional<AviVideoStream>& GetVideoStreamInfo() const { return _video; }
  const std::optional<AviAudioStream>& GetAudioStreamInfo() const { return _audio; }

 protected:
  /// The id of a stream's chunks: its two-digit number and a two-letter `type`, as in "01wb".
  static uint32_t MediaChunkId(uint32_t streamNumber, std::string_view type);

  const Tracer _trace{kTraceVideo};
  BinaryFile _file;
  std::optional<AviVideoStream> _video;
  std::optional<AviAudioStream> _audio;
};

}  // namespace kavrel
