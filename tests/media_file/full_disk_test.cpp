// A failed write is reported, and what was recorded before it stays readable.
#include "media_file/full_disk.h"

#include <gtest/gtest.h>

#include "media_file/media_fixtures.h"

namespace kavrel::test {
namespace {

// Records against a FullDisk limit chosen to the byte, then lifts the limit and plays what was
// kept. The limit is lifted by the end of an inner block, which comes before the file is read
// back.
class FullDiskTest : public testing::Test {
 protected:
  FullDiskTest() { _file->SetModuleFileCallback(&_events); }

  int32_t StartWav() { return _file->StartRecordingAudioFile(_path.c_str(), WavFormat, L16(8000)); }
  int32_t StartAvi() {
    return _file->StartRecordingVideoFile(_path.c_str(), AviFormat, {}, Video("VP8", 16, 16, 30),
                                          true);
  }

  TempDir _dir;
  const std::string _path = _dir.Path("full");
  const Bytes _frame = Bytes(160, 3);
  FileEvents _events;
  OwnedMediaFile _file{CreateMediaFile(1)};
};

TEST_F(FullDiskTest, FailsTheStart) {
  // Less than either format's header, so the start must already fail.
  const FullDisk disk(20);
  EXPECT_EQ(StartWav(), -1);
  EXPECT_EQ(StartAvi(), -1);
}

TEST_F(FullDiskTest, WavKeepsWhatReachedTheDisk) {
  // The error shows at a write or, while the frames still fit the stream's buffer, at the stop.
  for (const int frames : {1000, 10}) {
    {
      // Room for the header and 1000 bytes, which is six blocks of 160 and a part of a seventh.
      const FullDisk disk(44 + 1000);
      ASSERT_EQ(StartWav(), 0);
      for (int i = 0; i < frames; ++i) WriteAudio(*_file, _frame);
      EXPECT_EQ(_file->StopRecording(), -1);
    }
    // The failed write of the first pass reported an end. The second pass fails at the stop and
    // adds none, so the count stays at 1.
    EXPECT_EQ(_events.recordEnds, 1);
    EXPECT_EQ(Le32(ReadFile(_path), 40), 960U);
    ASSERT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 0, false, WavFormat), 0);
    EXPECT_EQ(ReadFrames(*_file), std::vector(6, _frame));
  }
}

TEST_F(FullDiskTest, AviKeepsItsWholeChunks) {
  {
    // Five chunks of 8 + 160 bytes fit. The 50 bytes left over hold neither a sixth chunk nor the
    // index of 8 + 5 * 16 bytes, so the frames must be found without a complete index.
    const FullDisk disk(2048 + 5 * 168 + 50);
    ASSERT_EQ(StartAvi(), 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(WriteVideo(*_file, _frame), i < 5 ? 0 : -1);
  }
  EXPECT_EQ(_events.recordEnds, 1);
  ASSERT_EQ(_file->StartPlayingVideoFile(_path.c_str(), false, true, AviFormat), 0);
  EXPECT_EQ(ReadFrames(*_file, 100, &MediaFile::PlayoutVideoData), std::vector(5, _frame));
}

}  // namespace
}  // namespace kavrel::test
