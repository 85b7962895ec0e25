// What the tests of media files, players and recorders share.
#pragma once

#include <atomic>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "media_file/media_file.h"
#include "platform/owned.h"
#include "platform/text.h"
#include "support/files.h"

namespace kavrel::test {

using OwnedMediaFile = Owned<MediaFile, &DestroyMediaFile>;

// The helpers below fill in their codecs through this one. Nothing is checked here, so tests can
// also build codecs that the module must refuse.
inline CodecInst Codec(std::string_view name, int pltype, int rateHz, int pacsize, int bitRate,
                       int channels = 1) {
  CodecInst codec{.pltype = pltype,
                  .plfreq = rateHz,
                  .pacsize = pacsize,
                  .channels = channels,
                  .rate = bitRate};
  static_cast<void>(CopyText(codec.plname, name));  // The fixtures' names fit.
  return codec;
}

// The packet is 10 ms of samples, 80 at 8 kHz. The bit rate is that of one channel, also for
// stereo.
inline CodecInst L16(int rateHz, int channels = 1) {
  return Codec("L16", 105, rateHz, rateHz / 100, rateHz * 16, channels);
}
inline CodecInst Pcmu(int channels = 1) { return Codec("PCMU", 0, 8000, 160, 64000, channels); }
inline CodecInst Pcma(int channels = 1) { return Codec("PCMA", 8, 8000, 160, 64000, channels); }
// 20 ms are 160 samples and 30 ms are 240. The bit rates go with frames of 38 and 50 bytes.
inline CodecInst Ilbc(int frameMs) {
  return Codec("iLBC", 102, 8000, frameMs * 8, frameMs == 20 ? 15200 : 13300);
}

// Names other than "VP8" get the I420 type but keep their own text, so "H263" gives a codec whose
// name and type disagree.
inline VideoCodec Video(std::string_view name, uint16_t width, uint16_t height, uint8_t frameRate) {
  VideoCodec codec{.type = name == "VP8" ? kVideoCodecVP8 : kVideoCodecI420,
                   .width = width,
                   .height = height,
                   .startRate = 500,
                   .maxFrameRate = frameRate};
  static_cast<void>(CopyText(codec.payloadName, name));  // The fixtures' names fit.
  return codec;
}

/// Each sample is its own index, so a block tells where it came from.
inline Samples Ramp(size_t count) {
  Samples ramp(count);
  // Values equal their index up to 32767, the largest a sample can hold.
  std::iota(ramp.begin(), ramp.end(), int16_t{0});
  return ramp;
}

inline void Append(Bytes& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Overwrites bytes in place and does not extend the file; at() throws if the range is not there.
// Only the low `size` bytes of the value are written, so a 16-bit field needs a size of 2 to spare
// its neighbour.
inline void PutLe(Bytes& bytes, size_t offset, uint32_t value, size_t size = 4) {
  for (size_t i = 0; i < size; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t Le32(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  // Each byte is widened before the shift, because a plain uint8_t would become a signed int, and
  // a high byte moved by 24 would not fit.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{bytes.at(offset + i)} << (8 * i);
  return value;
}

/// A WAV file with the plain 44-byte header.
inline Bytes WavFile(const Bytes& data, uint32_t rateHz, uint32_t channels = 1, uint32_t bits = 16,
                     uint32_t tag = 1) {
  Bytes file;
  // The dots hold the place of the numbers, which the lines below fill in.
  Append(file, "RIFF....WAVEfmt ....................data....");
  const auto size = static_cast<uint32_t>(data.size());
  // Counts what follows this field: the 44 bytes of header less the first 8, and the data.
  PutLe(file, 4, size + 36);
  PutLe(file, 16, 16);
  // Writes two 16-bit fields at once, the tag low and the channel count high.
  PutLe(file, 20, tag | channels << 16);
  PutLe(file, 24, rateHz);
  PutLe(file, 28, rateHz * channels * bits / 8);
  // Again two fields in one: the bytes per sample frame, 2 for 16-bit mono, and the bits per
  // sample.
  PutLe(file, 32, channels * bits / 8 | bits << 16);
  PutLe(file, 40, size);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

/// A stream that plays once, where a plain MemoryStream loops.
struct OneShotStream : MemoryStream {
  explicit OneShotStream(Bytes initial) : MemoryStream(std::move(initial)) { rewindable = false; }
};

inline int32_t WriteAudio(MediaFile& file, const Bytes& frame) {
  return file.IncomingAudioData(reinterpret_cast<const int8_t*>(frame.data()),
                                static_cast<uint32_t>(frame.size()));
}

inline int32_t WriteVideo(MediaFile& file, const Bytes& frame) {
  return file.IncomingVideoData(reinterpret_cast<const int8_t*>(frame.data()),
                                static_cast<uint32_t>(frame.size()));
}

/// The frames that `read` gives until playout ends, or `limit` of them.
inline std::vector<Bytes> ReadFrames(
    MediaFile& file, size_t limit = 1000,
    int32_t (MediaFile::*read)(int8_t*, uint32_t&) = &MediaFile::PlayoutAudioData) {
  std::vector<Bytes> frames;
  // Larger than the longest frame a 16-bit length can describe, so the buffer does not limit what
  // comes back.
  Bytes buffer(65536);
  // The limit is what ends the reading of a file that loops.
  while (frames.size() < limit) {
    // The call takes the room in the buffer and returns the frame's size in the same variable, so
    // it must be set again for each read.
    auto length = static_cast<uint32_t>(buffer.size());
    // A failed read and an empty one both end the list, so a caller sees the frames but not which
    // of the two it was.
    if ((file.*read)(reinterpret_cast<int8_t*>(buffer.data()), length) != 0 || length == 0) break;
    frames.emplace_back(buffer.begin(), buffer.begin() + length);
  }
  return frames;
}

// Keeps the reported times in order and counts the ends. Nothing is reset between playouts or
// recordings, so a test that uses several must clear the members or expect the sum.
struct FileEvents : FileCallback {
  void PlayNotification(int32_t /*id*/, uint32_t durationMs) override {
    playedMs.push_back(durationMs);
  }
  void RecordNotification(int32_t /*id*/, uint32_t durationMs) override {
    recordedMs.push_back(durationMs);
  }
  void PlayFileEnded(int32_t /*id*/) override { ++playEnds; }
  void RecordFileEnded(int32_t /*id*/) override { ++recordEnds; }

  std::vector<uint32_t> playedMs;
  std::vector<uint32_t> recordedMs;
  std::atomic<int> playEnds = 0;
  std::atomic<int> recordEnds = 0;
};

}  // namespace kavrel::test
