/*
 * Records debug dumps of a running processor and reads them back as protobuf events, each stored
 * behind its length. The tests check the first bytes of a dump, what a failed pass leaves in it,
 * and that a dump is enough to repeat a call. For the last, a second processor with the same
 * settings takes its formats, stream values and audio from the events in file order, and must give
 * the same output sample for sample.
 */
#include <gmock/gmock.h>

#include "audio_processing/debug/debug.pb.h"
#include "audio_processing/scene.h"
#include "platform/byte_io.h"
#include "support/files.h"

namespace kavrel::test {
namespace {

using audioproc::Event;

// Each record is a 32-bit little-endian length followed by that many bytes of one serialised
// Event. A record that does not parse marks the test as failed, but reading goes on.
std::vector<Event> ReadEvents(const std::string& path) {
  const Bytes file = ReadFile(path);
  std::vector<Event> events;
  for (ByteReader reader(file); reader.Remaining() > 0;) {
    const auto record = reader.Take(reader.U32Le());
    EXPECT_TRUE(
        events.emplace_back().ParseFromArray(record.data(), static_cast<int>(record.size())));
  }
  return events;
}

Samples SamplesOf(const std::string& bytes) {
  return FromPcm(AsBytes(bytes.data(), std::ssize(bytes)));
}

// The live and the replaying processor are both built here, because the replay takes only formats,
// stream values and audio from the dump. With drift compensation and gain control on, a pass needs
// its stream values set first, which the failing pass below relies on.
Processor MakeFullProcessor() {
  Processor apm = MakeProcessor(16000);
  Require(apm->echo_cancellation()->enable_drift_compensation(true));
  Require(apm->echo_cancellation()->Enable(true));
  Require(apm->gain_control()->Enable(true));
  Require(apm->high_pass_filter()->Enable(true));
  Require(apm->noise_suppression()->Enable(true));
  return apm;
}

TEST(DebugDumpTest, BeginsWithTheFormat) {
  const TempDir directory;
  const Processor apm = MakeProcessor(16000);
  EXPECT_EQ(apm->StartDebugRecording(nullptr), AudioProcessing::kNullPointerError);
  Require(apm->StartDebugRecording(directory.Path("dump").c_str()));
  EXPECT_EQ(apm->StartDebugRecording(directory.Path("absent/dump").c_str()),
            AudioProcessing::kFileError);
  // This frame comes after the refused second start and does not reach the first dump: the file
  // ends at 21 bytes, fewer than the 320 that its samples alone would need.
  RunCall(*apm, {}, Samples(160));
  EXPECT_EQ(apm->StopDebugRecording(), AudioProcessing::kNoError);
  EXPECT_EQ(ReadFile(directory.Path("dump")),
            (Bytes{0x11, 0,    0,    0,    0x08, 0x00, 0x12, 0x0D, 0x08, 0x80, 0x7D,
                   0x10, 0x80, 0xF7, 0x02, 0x18, 0x01, 0x20, 0x01, 0x28, 0x01}));
}

TEST(DebugDumpTest, ReplayingItReproducesTheOutput) {
  const TempDir directory;
  const Processor live = MakeFullProcessor();
  Require(live->StartDebugRecording(directory.Path("dump").c_str()));
  // Changes the values during the call so that the dump has to carry them for each frame: the
  // delay jumps at frame 200, and from frame 100 on the analog level is the one the processor
  // itself proposed.
  const auto setStreamValues = [&](size_t frame) {
    Require(live->set_stream_delay_ms(frame < 200 ? 40 : 90));
    Require(live->echo_cancellation()->set_stream_drift_samples(-1));
    Require(live->gain_control()->set_stream_analog_level(
        frame < 100 ? 80 : live->gain_control()->stream_analog_level()));
  };
  const Samples speech = Speech(16000, 5);
  Samples heard = RunCall(*live, speech, Echo(speech, 16000, 55), 0, setStreamValues);
  // Changing the format in mid-recording must put the new one into the dump, or the replay would
  // go on at 16 kHz mono.
  Require(live->set_sample_rate_hz(32000));
  Require(live->set_num_channels(2, 1));
  const Samples later = RunCall(*live, speech, speech, 0, setStreamValues);
  heard.insert(heard.end(), later.begin(), later.end());
  Require(live->StopDebugRecording());

  const Processor replay = MakeFullProcessor();
  Samples replayed;
  for (const Event& event : ReadEvents(directory.Path("dump"))) {
    // Read anew for every event, since an INIT may have changed the rate for the frames after it.
    const int rateHz = replay->sample_rate_hz();
    if (event.type() == Event::INIT) {
      const audioproc::Init& init = event.init();
      Require(replay->echo_cancellation()->set_device_sample_rate_hz(init.device_sample_rate()));
      Require(replay->set_sample_rate_hz(init.sample_rate()));
      Require(replay->set_num_channels(init.num_input_channels(), init.num_output_channels()));
      Require(replay->set_num_reverse_channels(init.num_reverse_channels()));
    } else if (event.type() == Event::REVERSE_STREAM) {
      AudioFrame frame = FrameOf(SamplesOf(event.reverse_stream().data()), rateHz);
      Require(replay->AnalyzeReverseStream(&frame));
    } else {
      const audioproc::Stream& stream = event.stream();
      // Drift and level are set before each pass, as in the live call, and the recorded delay goes
      // in through RunCall.
      Require(replay->echo_cancellation()->set_stream_drift_samples(stream.drift()));
      Require(replay->gain_control()->set_stream_analog_level(stream.level()));
      const Samples output = RunCall(*replay, {}, SamplesOf(stream.input_data()), stream.delay());
      // Stops at the first frame that differs. The comparison after the loop also catches frames
      // that never got into the dump.
      ASSERT_EQ(output, SamplesOf(stream.output_data()));
      replayed.insert(replayed.end(), output.begin(), output.end());
    }
  }
  EXPECT_EQ(replayed, heard);
}

TEST(DebugDumpTest, AFailedPassWritesNothingButShowsInTheNextEvent) {
  const TempDir directory;
  const Processor apm = MakeFullProcessor();
  Require(apm->StartDebugRecording(directory.Path("dump").c_str()));
  AudioFrame frame = FrameOf(Samples(160), 16000);
  // No delay, drift or level has been set, so the pass is refused.
  EXPECT_EQ(apm->ProcessStream(&frame), AudioProcessing::kStreamParameterNotSetError);
  Require(apm->AnalyzeReverseStream(&frame));
  Require(apm->StopDebugRecording());

  const std::vector<Event> events = ReadEvents(directory.Path("dump"));
  // The failed pass adds no event of its own, which leaves the first event and the reverse
  // stream's. The size is asserted because events[1] is read next.
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[1].type(), Event::REVERSE_STREAM);
  // What the failed pass had already filled in stays in the pending event and is written out with
  // the next one, so a reader must go by the type and not by which parts are present.
  EXPECT_TRUE(events[1].has_stream());
}

}  // namespace
}  // namespace kavrel::test
