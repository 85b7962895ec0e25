// The AVI player, on files put together chunk by chunk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_file/avi/avi_file_writer.h"
#include "support/measures.h"
#include "support/trace_capture.h"
#include "utility/file_tools.h"
#include "utility/video_coder.h"

namespace kavrel::test {
namespace {

// Every clip goes to the same path and every test uses the one player, so what a previous clip
// left behind in the player would show in the next.
class VideoPlayerTest : public testing::Test {
 protected:
  // Records all the pictures first and then the sound in pieces of `chunkBytes`, and opens the
  // result in the player. `chunkBytes` must not be 0 if there is sound, or the loop would never
  // advance. Inside the fixture this name hides the free function, hence the calls to test::Play.
  void Play(const VideoCodec& video, const std::vector<Bytes>& pictures, const CodecInst& audio,
            const Bytes& sound, size_t chunkBytes) {
    // Comes before the recording, because the player may still be reading the file that is about
    // to be overwritten.
    static_cast<void>(_player->StopPlayingFile());  // It may be idle already.
    const OwnedMediaFile file(CreateMediaFile(1));
    ASSERT_EQ(file->StartRecordingVideoFile(_path.c_str(), AviFormat, audio, video, false), 0);
    for (const Bytes& picture : pictures) WriteVideo(*file, picture);
    for (size_t i = 0; i < sound.size(); i += chunkBytes) {
      WriteAudio(*file,
                 Bytes(sound.begin() + i, sound.begin() + std::min(i + chunkBytes, sound.size())));
    }
    EXPECT_EQ(file->StopRecording(), 0);
    ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, false), 0);
  }

  TempDir _dir;
  const std::string _path = _dir.Path("clip.avi");
  const Bytes _picture = Pixels(Picture(8, 8, 0));
  const OwnedPlayer _player{CreateFilePlayer(1, AviFormat)};
  VideoFrame _frame;
};

TEST_F(VideoPlayerTest, PicturesFollowTheAudioAndEachSecondIsExact) {
  for (const uint8_t rate : {30, 60, 25, 255}) {
    // Two seconds of pictures and one more, with one second of sound: 8000 samples of 2 bytes.
    Play(Video("I420", 8, 8, rate), std::vector(2U * rate + 1, _picture), L16(8000), Bytes(16000),
         160);
    std::vector<int32_t> dueMs;
    // Asking for the time moves on to the next picture, and fetching it frees the way for another.
    // The size is tested after the question, so the loop ends with the extra picture read but not
    // fetched.
    for (int32_t ms; (ms = _player->TimeUntilNextVideoFrame()) >= 0 && dueMs.size() < 2U * rate;) {
      dueMs.push_back(ms);
      ASSERT_EQ(_player->GetVideoFromFile(_frame), 0);
    }
    // No sound is played during the loop, so the times are counted from the start of the clip.
    EXPECT_EQ(dueMs.at(0), 1);
    EXPECT_EQ(dueMs.at(1), 1 + 1000 / rate);
    // Rounding must not add up: at 30 pictures a second, steps of 33 ms would reach only 991 here.
    EXPECT_EQ(dueMs.at(rate), 1001);
    // The next file must know neither of this audio nor of the picture that is left waiting.
    test::Play(*_player, 8000, 50);
    // The waiting picture is due at 2001 ms, and 500 ms of sound have been played since.
    EXPECT_EQ(_player->TimeUntilNextVideoFrame(), 2001 - 500);
  }
}

TEST_F(VideoPlayerTest, AudioChunksOfAnyLengthPlayInTime) {
  const Samples ramp = Ramp(8000);
  Bytes square(8000);
  // Eight codes of each kind make a period of 16 samples, 500 Hz at 8000. The two codes differ
  // only in the top bit, which is the sign in mu-law, so both halves are equally loud.
  for (size_t i = 0; i < square.size(); ++i) square[i] = i / 8 % 2 == 0 ? 0x20 : 0xA0;
  // All sizes are even, so no chunk splits a 16-bit sample.
  for (const size_t chunkBytes : {50, 160, 1022, 7680}) {
    Play(Video("I420", 8, 8, 30), {_picture}, L16(16000), ToPcm(ramp), chunkBytes);
    EXPECT_TRUE(test::Play(*_player, 16000) == ramp) << chunkBytes;

    Play(Video("I420", 8, 8, 30), {_picture}, Pcmu(), square, chunkBytes);
    const Samples played = test::Play(*_player, 8000);
    ASSERT_NEAR(played.size(), 8000, 80);
    // The fundamental of a square wave of amplitude 7932, unless its phase slipped somewhere.
    EXPECT_NEAR(ToneAmplitude(SampleView(played).subspan(400, 7200), 500, 8000), 10165, 50)
        << chunkBytes;
  }
}

TEST_F(VideoPlayerTest, ResizesPicturesAndRefusesBrokenOnes) {
  // One byte short of the 96 that an 8x8 picture takes.
  const Bytes cut(_picture.begin(), _picture.end() - 1);
  Play(Video("I420", 8, 8, 30), {cut, _picture}, Pcmu(), {}, 1);
  EXPECT_EQ(_player->GetVideoFromFile(_frame), -1) << "none has been read yet";
  // This call reads the next picture from the file; without it there is nothing to fetch.
  _player->TimeUntilNextVideoFrame();
  EXPECT_EQ(_player->GetVideoFromFile(_frame, 16, 16), -1);
  _player->TimeUntilNextVideoFrame();
  // The broken picture costs only itself: the one after it still plays, scaled to 16 * 16 * 3 / 2
  // = 384 bytes.
  EXPECT_EQ(_player->GetVideoFromFile(_frame, 16, 16), 0);
  EXPECT_EQ(_frame.buffer.Length(), 384U);
  EXPECT_EQ(_player->TimeUntilNextVideoFrame(), -1);

  // Raw pixels under the name of VP8 are read from the file, but do not decode.
  Play(Video("VP8", 8, 8, 30), {_picture}, Pcmu(), {}, 1);
  _player->TimeUntilNextVideoFrame();
  EXPECT_EQ(_player->GetVideoFromFile(_frame), -1);
}

/// `picture` with each row of each plane padded to 4 bytes with `filler`.
Bytes PadRows(const Bytes& picture, uint32_t width, uint32_t height, uint8_t filler) {
  Bytes padded;
  auto row = picture.begin();
  for (const uint32_t plane : {0, 1, 2}) {
    const uint32_t planeWidth = plane == 0 ? width : width / 2;
    for (uint32_t y = 0; y < (plane == 0 ? height : height / 2); ++y, row += planeWidth) {
      padded.insert(padded.end(), row, row + planeWidth);
      // The outer remainder turns 4 into 0 for rows that need no padding: a width of 6 gets 2
      // bytes, a width of 8 none.
      padded.insert(padded.end(), (4 - planeWidth % 4) % 4, filler);
    }
  }
  return padded;
}

TEST_F(VideoPlayerTest, PlaysI420WithPaddedRows) {
  struct Case {
    uint16_t width;
    uint16_t height;
    // For 6x4, luma takes 4 rows of 8 bytes and each chroma plane 2 rows of 4, so 32 + 16 = 48.
    // For 12x2 it is 24 + 16 = 40.
    size_t paddedBytes;
  };
  // Padded: every plane's rows; only the chroma rows; none, so that both layouts are one.
  for (const auto& [width, height, paddedBytes] :
       {Case{6, 4, 48}, Case{12, 2, 40}, Case{8, 2, 24}}) {
    const Bytes picture = Pixels(Picture(width, height, 7));
    const Bytes padded = PadRows(picture, width, height, 0xEE);
    ASSERT_EQ(padded.size(), paddedBytes);
    // Both layouts are in one file, so the player has to tell them apart picture by picture. A
    // filler byte taken for a pixel would break the comparison.
    Play(Video("I420", width, height, 30), {padded, picture}, Pcmu(), {}, 1);
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(_player->TimeUntilNextVideoFrame(), 0) << width << "x" << height;
      ASSERT_EQ(_player->GetVideoFromFile(_frame), 0) << width << "x" << height;
      EXPECT_TRUE(Pixels(_frame) == picture) << width << "x" << height << ", picture " << i;
    }
  }
}

TEST_F(VideoPlayerTest, AnEmptyVideoChunkEndsThePlayoutAndSaysSo) {
  AviFileWriter writer;
  const AviVideoStream video{
      .header = {.type = FourCc("vids"),
                 .handler = FourCc("I420"),
                 .rate = 30,
                 .frameRight = 8,
                 .frameBottom = 8},
      .format = {.width = 8, .height = 8, .bitCount = 12, .compression = FourCc("I420")}};
  const auto sound = WaveFormat::ForCodec(L16(8000), 1);
  ASSERT_TRUE(sound);
  ASSERT_EQ(writer.CreateVideoStream(video), 0);
  ASSERT_EQ(writer.CreateAudioStream(
                {.header = {.type = FourCc("auds"), .rate = 8000}, .format = *sound}),
            0);
  ASSERT_EQ(writer.Create(_path.c_str()), 0);
  // The third picture is intact, so only the empty second one can end the playout.
  for (const Bytes& picture : {_picture, Bytes{}, _picture}) {
    EXPECT_GT(writer.WriteVideo(picture), 0);
    EXPECT_GT(writer.WriteAudio(Bytes(160 * 2)), 0);
  }
  ASSERT_EQ(writer.Close(), 0);

  // Must exist before playback starts, so that it catches the warning.
  const TraceCapture trace;
  ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, false), 0);
  ASSERT_EQ(_player->TimeUntilNextVideoFrame(), 1);
  ASSERT_EQ(_player->GetVideoFromFile(_frame), 0);
  EXPECT_EQ(_player->TimeUntilNextVideoFrame(), -1);
  EXPECT_FALSE(_player->IsPlayingFile()) << "the sound ends with the pictures";
  EXPECT_THAT(trace.WaitFor("chunk; playout ends there"),
              testing::AllOf(testing::StartsWith("WARNING"),
                             testing::HasSubstr("an empty \"00db\" chunk; playout ends there")));
}

/// A key frame of a picture of this size.
Bytes Vp8KeyFrame(uint16_t width, uint16_t height) {
  VideoCodec codec = Video("VP8", width, height, 30);
  codec.payloadType = VideoCoder::DefaultPayloadType("VP8").value_or(0);
  VideoCoder coder(1);
  StoredVideoFrame encoded;
  // An empty result stands for a failure, and the caller's size check catches it. The coder is
  // new, so its first frame is a key frame.
  if (coder.SetEncodeCodec(codec, 1, 16000) != 0 ||
      coder.Encode(Picture(width, height, 0), encoded) != 0) {
    return {};
  }
  return {encoded.payload.Bytes().begin(), encoded.payload.Bytes().end()};
}

TEST_F(VideoPlayerTest, RefusesAKeyFrameLargerThanItsStream) {
  const Bytes frame = Vp8KeyFrame(64, 64);
  // RFC 6386, 9.1: after the frame tag and the start code, 14 bits each of width and height.
  ASSERT_GT(frame.size(), 10U);
  // The start code 9D 01 2A, read as little-endian. The mask drops the fourth byte, which already
  // belongs to the width.
  ASSERT_EQ(Le32(frame, 3) & 0xFFFFFF, 0x2A019DU) << "not a key frame";
  Bytes huge = frame;
  // Sets width and height to 0x3FFF = 16383, the most that 14 bits hold, with both scaling fields
  // 0.
  PutLe(huge, 6, 0x3FFF3FFF);

  struct Case {
    const char* what;
    uint16_t streamSide;
    // A reference, so the frames must outlive the table.
    const Bytes& keyFrame;
    bool decodes;
  };
  for (const auto& [what, streamSide, keyFrame, decodes] :
       {Case{"as large as its stream", 64, frame, true},
        Case{"twice as wide and high as its stream", 32, frame, false},
        Case{"claiming 16383x16383", 64, huge, false}}) {
    Play(Video("VP8", streamSide, streamSide, 30), {keyFrame}, Pcmu(), {}, 1);
    ASSERT_EQ(_player->TimeUntilNextVideoFrame(), 1) << what;
    EXPECT_EQ(_player->GetVideoFromFile(_frame), decodes ? 0 : -1) << what;
    // The first case leaves a 64x64 picture in the frame, so a length of 0 shows that a refused
    // key frame also clears what was there.
    EXPECT_EQ(_frame.buffer.Length(), decodes ? I420Length(64, 64) : 0) << what;
  }
}

}  // namespace
}  // namespace kavrel::test
