// What needs an outside program, a special file or the allocation counter.
#include <gmock/gmock.h>

#include "audio_processing/scene.h"
#include "platform/byte_io.h"
#include "support/allocation_counter.h"
#include "support/command.h"
#include "support/files.h"

namespace kavrel::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

TEST(DebugDumpTest, ProtocReadsEveryRecord) {
  const TempDir directory;
  const Processor apm = MakeProcessor(8000);
  Require(apm->StartDebugRecording(directory.Path("dump").c_str()));
  Require(apm->echo_cancellation()->set_stream_drift_samples(-1));
  Require(apm->gain_control()->set_stream_analog_level(99));
  // Stored low byte first, 0x6261 reads as "ab" and 0x6463 as "cd", so the samples can be
  // recognised in the decoded text. At 8 kHz 80 samples are one frame, which gives one reverse
  // record and one stream record. With no component enabled, the output equals the input.
  RunCall(*apm, Samples(80, 0x6261), Samples(80, 0x6463), 70);
  Require(apm->StopDebugRecording());

  const Bytes file = ReadFile(directory.Path("dump"));
  std::vector<std::string> texts;
  for (ByteReader reader(file); reader.Remaining() > 0;) {
    // Each record is a 32-bit little-endian length followed by that many bytes. The length is read
    // first because it is the argument of Take.
    WriteFile(directory.Path("record"), reader.Take(reader.U32Le()));
    texts.push_back(RunCommand("'" PROTOC "' --decode=kavrel.audioproc.Event -I '" SCHEMA_DIRECTORY
                               "' debug.proto < '" +
                               directory.Path("record") + "'"));
  }
  EXPECT_THAT(texts, testing::ElementsAre(
                         AllOf(HasSubstr("type: INIT"), HasSubstr(" sample_rate: 8000")),
                         AllOf(HasSubstr("type: REVERSE_STREAM"), HasSubstr("data: \"abab")),
                         AllOf(HasSubstr("type: STREAM"), HasSubstr("input_data: \"cdcd"),
                               HasSubstr("output_data: \"cdcd"),
                               HasSubstr("delay: 70\n  drift: -1\n  level: 99"))));
}

TEST(DebugDumpTest, AFullDiskIsReportedOnceAndEndsTheRecording) {
  const Processor apm = MakeProcessor(16000);
  // /dev/full can be opened, but every write to it fails for lack of space. Starting therefore
  // succeeds, and the error appears at the latest when the recording is stopped.
  Require(apm->StartDebugRecording("/dev/full"));
  EXPECT_EQ(apm->StopDebugRecording(), AudioProcessing::kFileError);

  Require(apm->StartDebugRecording("/dev/full"));
  AudioFrame frame = FrameOf(Samples(160), 16000);
  // Buffered output may hide the failure for some frames, so enough are processed to bring it out.
  // It must show exactly once, after which processing goes on without the recording.
  std::vector<int> results(200);
  std::ranges::generate(results, [&] { return apm->ProcessStream(&frame); });
  EXPECT_EQ(std::ranges::count(results, AudioProcessing::kFileError), 1);
  EXPECT_EQ(results.back(), AudioProcessing::kNoError);
}

TEST(AudioProcessingTest, FramesAllocateNothing) {
  for (const int rateHz : {16000, 32000}) {
    const Processor apm = MakeProcessor(rateHz);
    Require(apm->echo_cancellation()->enable_metrics(true));
    Require(apm->echo_cancellation()->enable_drift_compensation(true));
    // Each rate runs a different echo canceller, so both are covered.
    Require(rateHz == 16000 ? apm->mobile_echo_control()->Enable(true)
                            : apm->echo_cancellation()->Enable(true));
    Require(apm->gain_control()->Enable(true));
    Require(apm->high_pass_filter()->Enable(true));
    Require(apm->noise_suppression()->Enable(true));
    Require(apm->voice_detection()->Enable(true));
    const Samples speech = Speech(rateHz, 6);

    // Counted only after setup, which may allocate. The loop covers building the frame, the render
    // side and the settings too, not just ProcessStream.
    const uint64_t before = ThreadAllocations();
    for (size_t i = 0; i < 600; ++i) {
      AudioFrame frame = FrameOf(speech, rateHz, i);
      Require(apm->AnalyzeReverseStream(&frame));
      Require(apm->set_stream_delay_ms(20));
      Require(apm->echo_cancellation()->set_stream_drift_samples(1));
      Require(apm->gain_control()->set_stream_analog_level(100));
      Require(apm->ProcessStream(&frame));
    }
    EXPECT_EQ(ThreadAllocations(), before);
  }
}

}  // namespace
}  // namespace kavrel::test
