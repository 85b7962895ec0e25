// Playing and recording run on the audio threads, where they must not allocate.
#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

TEST(FileMemory, SteadyRecordingAndLoopingPlayoutDoNotAllocate) {
  const TempDir dir;
  const std::string path = dir.Path("tone.wav");
  const Samples tone = Tone(440, 16000, 8000, 8000);
  for (const CodecInst& codec : {L16(32000, 2), Pcmu()}) {
    const OwnedRecorder recorder(CreateFileRecorder(1, WavFormat));
    ASSERT_EQ(recorder->StartRecordingAudioFile(path.c_str(), codec, 0), 0);
    // The first pass lets buffers grow to their working size; only the second is counted.
    Record(*recorder, tone, 16000);
    uint64_t before = ThreadAllocations();
    EXPECT_TRUE(Record(*recorder, tone, 16000));
    EXPECT_EQ(ThreadAllocations(), before);
    EXPECT_EQ(recorder->StopRecording(), 0);

    const OwnedPlayer player(CreateFilePlayer(2, WavFormat));
    ASSERT_EQ(player->StartPlayingFile(path.c_str(), true, 0, 0.5F, 0), 0);
    Play(*player, 16000, 10);
    before = ThreadAllocations();
    // A plain array and a direct call, because `Play` allocates for the samples it collects.
    int16_t block[160];
    int32_t length = 0;
    // The file holds two passes of half a second, so these 3 seconds wrap round several times and
    // the return to the start is counted too.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(player->Get10msAudioFromFile(block, length, 16000), 0);
    EXPECT_EQ(ThreadAllocations(), before);
  }
}

}  // namespace
}  // namespace kavrel::test
