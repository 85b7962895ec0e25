// The AVI container.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "media_file/avi/avi_file_reader.h"
#include "media_file/avi/avi_file_writer.h"
#include "media_file/media_fixtures.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// Offsets in the files that we write.
constexpr size_t kFlags = 44, kTotalFrames = 48, kStreams = 56;
// These offsets hold for the header lists of a file with one video and one audio stream, in that
// order. kFrameRight starts two 16-bit fields, so a four-byte value written there sets the right
// and the bottom edge at once.
constexpr size_t kVideoScale = 128, kVideoRate = 132, kVideoLength = 140, kFrameRight = 160,
                 kCompression = 188;
constexpr size_t kAudioList = 232, kAudioLength = 284, kAudioFormatSize = 312;

// The constructor records one small file through the module and keeps its bytes. Tests check those
// bytes directly, or change some of them and hand them to Play, which writes them back to the same
// path and opens them. Reading and writing thus check each other, and a damaged file differs from
// a good one in known places. The sizes are small enough to work out the chunk offsets by hand.
class AviFileTest : public testing::Test {
 protected:
  /// Three pictures, with an odd and an even audio chunk between them.
  AviFileTest() {
    EXPECT_EQ(_file->StartRecordingVideoFile(_path.c_str(), AviFormat, Pcmu(),
                                             Video("I420", 4, 2, 25), false),
              0);
    for (size_t i = 0; i < _pictures.size(); ++i) {
      WriteVideo(*_file, _pictures[i]);
      if (i < _sounds.size()) WriteAudio(*_file, _sounds[i]);
    }
    EXPECT_EQ(_file->StopRecording(), 0);
    // Read after the stop, when the index and the final counts are in the file.
    _bytes = ReadFile(_path);
  }

  // Returns the result of the start unchecked, so that tests can also expect a refusal.
  int32_t Play(const Bytes& bytes, bool loop = false) {
    static_cast<void>(_file->StopPlaying());  // It may be idle already.
    WriteFile(_path, bytes);
    return _file->StartPlayingVideoFile(_path.c_str(), loop, false, AviFormat);
  }

  std::vector<Bytes> Pictures(size_t limit = 100) {
    return ReadFrames(*_file, limit, &MediaFile::PlayoutVideoData);
  }
  std::string CodeAt(size_t offset) const {
    return {_bytes.begin() + offset, _bytes.begin() + offset + 4};
  }

  // A picture of 4 by 2 pixels in I420 takes 4 * 2 * 3 / 2 = 12 bytes.
  const std::vector<Bytes> _pictures = {Bytes(12, 1), Bytes(12, 2), Bytes(12, 3)};
  const std::vector<Bytes> _sounds = {Bytes(5, 8), Bytes(160, 9)};
  TempDir _dir;
  const std::string _path = _dir.Path("vidéo.avi");
  OwnedMediaFile _file{CreateMediaFile(1)};
  Bytes _bytes;
};

TEST_F(AviFileTest, LaysOutHeadersChunksAndIndex) {
  EXPECT_EQ(Le32(_bytes, 4), _bytes.size() - 8);
  // Microseconds per picture, at 25 pictures a second.
  EXPECT_EQ(Le32(_bytes, 32), 40000U);
  EXPECT_EQ(Le32(_bytes, kFlags), 0x10910U);
  EXPECT_EQ(Le32(_bytes, kTotalFrames), 3U);
  EXPECT_EQ(Le32(_bytes, kVideoLength), 3U);
  // Counts the two chunks, not the 165 bytes in them.
  EXPECT_EQ(Le32(_bytes, kAudioLength), 2U);
  EXPECT_EQ(CodeAt(2044), "movi");

  // The list's size counts from its "movi" code at 2044, so the index begins right behind the last
  // chunk.
  const size_t index = 2044 + Le32(_bytes, 2040);
  ASSERT_EQ(CodeAt(index), "idx1");
  // Five entries of 16 bytes, one for each chunk.
  ASSERT_EQ(Le32(_bytes, index + 4), 80U);
  std::vector<std::string> entries;
  for (size_t entry = index + 8; entry < _bytes.size(); entry += 16) {
    const uint32_t offset = Le32(_bytes, entry + 8);
    entries.push_back(CodeAt(entry) + "@" + std::to_string(offset));
    // Offsets in the index count from the "movi" code, which is why the first chunk is at 4 and
    // not at 0.
    EXPECT_EQ(CodeAt(2044 + offset), CodeAt(entry));
    // Both places give the length without padding, so the odd chunk is listed with 5 bytes.
    EXPECT_EQ(Le32(_bytes, 2048 + offset), Le32(_bytes, entry + 12));
  }
  // A chunk takes 8 bytes of header and its data, rounded up to an even size: 4 + 20 = 24, then 24
  // + 8 + 5 + 1 = 38.
  EXPECT_THAT(entries, ElementsAre("00db@4", "01wb@24", "00db@38", "01wb@58", "00db@226"));
}

TEST_F(AviFileTest, StreamsAreReadApartAndLoop) {
  ASSERT_EQ(Play(_bytes, true), 0);
  EXPECT_THAT(Pictures(4), ElementsAre(_pictures[0], _pictures[1], _pictures[2], _pictures[0]));
  // The pictures have already gone round once, but the sound still starts at its first chunk,
  // since each stream has its own position.
  EXPECT_THAT(ReadFrames(*_file, 3), ElementsAre(_sounds[0], _sounds[1], _sounds[0]));
}

TEST_F(AviFileTest, FrameRateIsRateOverScale) {
  PutLe(_bytes, kVideoRate, 30000);
  PutLe(_bytes, kVideoScale, 1001);
  ASSERT_EQ(Play(_bytes), 0);
  VideoCodec codec;
  ASSERT_EQ(_file->VideoCodecInst(codec), 0);
  EXPECT_EQ(codec.Name(), "I420");
  // 30000 / 1001 is 29.97, which is rounded to the nearest whole rate.
  EXPECT_EQ(codec.maxFrameRate, 30);
  EXPECT_EQ(codec.width, 4);
  EXPECT_EQ(codec.height, 2);
}

TEST_F(AviFileTest, RefusesDamagedHeadersAndSaysWhy) {
  struct Damage {
    size_t offset;
    uint32_t value;
    std::string_view reason;  ///< traced at the debug level, which the engine's filter leaves out
  };
  // Each value hits a different check. A rate of 256 is one more than eight bits can hold, 0x2FFFF
  // sets the right edge to -1 and the bottom edge to 2, and a list size of 4 at offset 92 leaves
  // room for the "strl" code and nothing else.
  const Damage damages[] = {{8, 0, "Not an AVI file!"},
                            {kFlags, 0x20, "may only be read through its index"},
                            {kStreams, 0, "0 streams, none of them video or audio"},
                            {kStreams, 0xFFFFFFFF, "no \"strl\" list where one must be"},
                            {kVideoLength, 0, "video stream 0 has no frames"},
                            {kVideoRate, 0, "frame rate 0/1 not supported"},
                            {kVideoRate, 256, "frame rate 256/1 not supported"},
                            {kFrameRight, 4, "picture size 4x0 not supported"},
                            {kFrameRight, 0x2FFFF, "picture size -1x2 not supported"},
                            {kCompression, 0, "video coding 00000000 not supported"},
                            {92, 0xFFFFFFFF, "the file ends inside the video stream's list"},
                            {92, 4, "stream 0 has chunks beyond the end of its list"},
                            {kAudioFormatSize, 14, "a \"strf\" chunk of 14 bytes, shorter than 16"},
                            {2044, 0, "no \"movi\" list"}};
  const TraceCapture trace;
  for (const auto& [offset, value, reason] : damages) {
    // Each case starts from the good file, so the traced reason belongs to this one change.
    Bytes damaged = _bytes;
    PutLe(damaged, offset, value);
    EXPECT_EQ(Play(damaged), -1) << offset << " = " << value;
    const std::string line = trace.WaitFor(reason);
    // A file that is not AVI at all is traced as an error, the other damages at the debug level.
    EXPECT_THAT(line, StartsWith(offset == 8 ? "ERROR" : "DEBUG")) << reason;
  }
}

TEST_F(AviFileTest, AcceptsAShortAudioFormatAndPaddedHeaderChunks) {
  // Two bytes go from the audio format, and the stream's name becomes 11 bytes and a pad byte.
  PutLe(_bytes, kAudioFormatSize + 4 + 18 + 4, 11);
  PutLe(_bytes, kAudioFormatSize, 16);
  // The list shrinks with the format chunk inside it, or its end would reach two bytes into what
  // follows.
  PutLe(_bytes, kAudioList + 4, Le32(_bytes, kAudioList + 4) - 2);
  PutLe(_bytes, kAudioList - 16, 11);
  // Comes last, because the offsets used above are those from before the two bytes are gone.
  _bytes.erase(_bytes.begin() + kAudioFormatSize + 20, _bytes.begin() + kAudioFormatSize + 22);
  ASSERT_EQ(Play(_bytes), 0);
  EXPECT_EQ(ReadFrames(*_file), _sounds);
}

TEST_F(AviFileTest, DamagedMediaEndsTheFileEarly) {
  // The third picture's chunk is at 226 and takes 20 bytes, so the file now ends one byte before
  // the chunk does.
  Bytes cut(_bytes.begin(), _bytes.begin() + 2044 + 226 + 19);
  ASSERT_EQ(Play(cut), 0);
  EXPECT_THAT(Pictures(), ElementsAre(_pictures[0], _pictures[1]));

  // This is the size field of the second picture's chunk. With the 8 bytes of the chunk header
  // added, the value would wrap to 0 in 32 bits, so it tests the bounds check as well as the
  // damage.
  PutLe(_bytes, 2048 + 38, 0xFFFFFFF8);
  ASSERT_EQ(Play(_bytes), 0);
  EXPECT_THAT(Pictures(), ElementsAre(_pictures[0]));

  // Leaves the first picture's chunk and no sound, so a looping audio read must give up instead of
  // searching again and again.
  cut.resize(2044 + 24);
  ASSERT_EQ(Play(cut, true), 0);
  EXPECT_THAT(ReadFrames(*_file), IsEmpty()) << "a loop without audio chunks";
}

TEST_F(AviFileTest, AChunkTooLargeForTheBufferIsSkipped) {
  AviFileReader reader;
  ASSERT_EQ(reader.Open(AviFileReader::StreamType::kVideo, _path.c_str(), false), 0);
  Bytes buffer(12);
  // One byte too small for the picture. The read fails but still moves on, so the next one gives
  // the second picture and the reader does not get stuck.
  EXPECT_EQ(reader.ReadVideo(std::span(buffer).first(11)), -1);
  // The reader was opened for video, so it has no audio to give.
  EXPECT_EQ(reader.ReadAudio(buffer), -1);
  EXPECT_EQ(reader.ReadVideo(buffer), 12);
  EXPECT_EQ(buffer, _pictures[1]);
}

TEST_F(AviFileTest, KeepsConfigurationBytesAndStopsAtTheSizeLimit) {
  for (const char* handler : {"M4S2", "H263"}) {
    // 2048 bytes up to the first chunk, 8 for the index header, and for each of three frames a
    // chunk of 108 bytes and an index entry of 16. The writer has to set aside room for the index
    // as it goes, or the file would outgrow the limit when it is closed.
    constexpr uint64_t kLimit = 2048 + 8 + 3 * (108 + 16);
    AviFileWriter writer(kLimit);
    const AviVideoStream stream{.header = {.type = FourCc("vids"), .handler = FourCc(handler)},
                                .configBytes = {1, 2, 3}};
    ASSERT_EQ(writer.CreateVideoStream(stream), 0);
    ASSERT_EQ(writer.Create(_path.c_str()), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(writer.WriteVideo(Bytes(100)), i < 3 ? 108 : -1);
    EXPECT_EQ(writer.Close(), 0);
    // The limit is used to the last byte, so a file of exactly that size is allowed.
    EXPECT_EQ(ReadFile(_path).size(), kLimit);

    AviFileReader reader;
    ASSERT_EQ(reader.Open(AviFileReader::StreamType::kVideo, _path.c_str(), false), 0);
    // Three is an odd number of bytes, so this also shows that padding is not returned as part of
    // them.
    EXPECT_EQ(reader.GetVideoStreamInfo()->configBytes, stream.configBytes);
    EXPECT_EQ(reader.GetVideoStreamInfo()->header.length, 3U);
  }
}

TEST_F(AviFileTest, RefusesWhatItCannotRecord) {
  // An unsupported coding, a width of 0, a rate of 0, and a width above 32767, which a signed
  // 16-bit edge cannot hold.
  for (const VideoCodec& video : {Video("H263", 4, 2, 25), Video("VP8", 0, 2, 25),
                                  Video("VP8", 4, 2, 0), Video("I420", 40000, 2, 25)}) {
    EXPECT_EQ(_file->StartRecordingVideoFile(_path.c_str(), AviFormat, Pcmu(), video, true), -1);
  }
  for (const CodecInst& audio : {Ilbc(20), L16(12345), Pcmu(2)}) {
    EXPECT_EQ(_file->StartRecordingVideoFile(_path.c_str(), AviFormat, audio,
                                             Video("VP8", 4, 2, 25), false),
              -1);
  }
  // The refusals come before the file is opened for writing, so the recording from the constructor
  // is still intact.
  EXPECT_EQ(ReadFile(_path), _bytes);
}

TEST_F(AviFileTest, RecordedDurationCountsTheSamplesWritten) {
  // Both frames hold 20 ms of sound: 160 bytes at 8000 a second and 640 at 32000.
  for (const auto& [codec, frameBytes] :
       {std::pair<CodecInst, size_t>{Pcmu(), 160}, {L16(16000), 640}}) {
    ASSERT_EQ(_file->StartRecordingVideoFile(_path.c_str(), AviFormat, codec,
                                             Video("VP8", 4, 2, 25), false),
              0);
    WriteAudio(*_file, Bytes(frameBytes));
    WriteVideo(*_file, Bytes(500));
    uint32_t ms = 0;
    EXPECT_EQ(_file->RecordDurationMs(ms), 0);
    // The picture adds nothing, though one lasts 40 ms at 25 a second; the time comes from the
    // sound.
    EXPECT_EQ(ms, 20U);
    EXPECT_EQ(_file->StopRecording(), 0);
  }
}

}  // namespace
}  // namespace kavrel::test
