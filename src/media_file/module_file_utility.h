// What the media file module needs of a file format: a reader or a writer, made for one playout or
// recording and used only under the module's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orvane/stream.h"
#include "orvane/types.h"
#include "platform/trace.h"
#include "video_coding/video_codec.h"

namespace kavrel {

class ModuleFileUtility {
 public:
  virtual ~ModuleFileUtility();

  /// The file's audio codec; a cleared record for an AVI file without audio.
  const CodecInst& codec_info() const { return _codec; }

 protected:
  explicit ModuleFileUtility(int32_t id);

  /// Takes the codec if a file can hold it.
  bool set_codec_info(const CodecInst& codec);

  const Tracer _trace;
  CodecInst _codec;
};

/// Every read returns the bytes delivered, and 0 or -1 when nothing more can be read.
class MediaReader : public ModuleFileUtility {
 public:
  [[nodiscard]] virtual int32_t ReadAudio(std::span<uint8_t> out) = 0;
  /// Returns the bytes in each buffer.
  [[nodiscard]] virtual int32_t ReadStereo(std::span<uint8_t> left, std::span<uint8_t> right);
  [[nodiscard]] virtual int32_t ReadVideo(std::span<uint8_t> out);

  /// In ms; 0 in formats that keep no time.
  virtual uint32_t PlayoutPosition() const { return 0; }
  virtual std::optional<VideoCodec> VideoCodecInst() const { return std::nullopt; }

 protected:
  using ModuleFileUtility::ModuleFileUtility;
};

class MediaWriter : public ModuleFileUtility {
 public:
  [[nodiscard]] virtual bool WriteAudio(std::span<const uint8_t> frame) = 0;
  [[nodiscard]] virtual bool WriteVideo(std::span<const uint8_t> frame);
  /// Completes the file, also after a failed write.
  [[nodiscard]] virtual bool Finish() { return true; }

  /// The samples per channel that an audio frame of this size stands for.
  virtual uint32_t SamplesIn(size_t frameBytes) const;

 protected:
  using ModuleFileUtility::ModuleFileUtility;
};

/// The part of a file to play, in ms.
struct PlayRange {
  uint32_t startMs = 0;
  uint32_t stopMs = 0;  ///< 0: to the end
};

/// A reader that keeps a position and plays its range again for as long as its stream can be
/// rewound.
class RangeReader : public MediaReader {
 public:
  /// Reads the header and moves to the start point. Failure ends reading.
  [[nodiscard]] bool Start();
  uint32_t PlayoutPosition() const final { return _reading ? _positionMs : 0; }

 protected:
  RangeReader(int32_t id, InStream& stream, PlayRange range)
      : MediaReader(id), _stream(stream), _range(range) {}

  [[nodiscard]] virtual bool SeekToStartPoint() = 0;

  /// Rewinds and starts again. Failure ends reading.
  [[nodiscard]] bool Restart();
  /// Counts a frame as played, and restarts at the stop point.
  void Advance(uint32_t frameMs);

  InStream& _stream;
  const PlayRange _range;
  uint32_t _positionMs = 0;
  bool _reading = false;
};

/// Both are false unless every byte was transferred.
[[nodiscard]] bool ReadFully(InStream& stream, std::span<uint8_t> bytes);
[[nodiscard]] bool WriteFully(OutStream& stream, std::span<const uint8_t> bytes);

}  // namespace kavrel
