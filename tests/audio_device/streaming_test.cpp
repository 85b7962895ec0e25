// Audio crossing each device, with the delay and drift that go with it.
#include <gmock/gmock.h>

#include <numeric>

#include "card_fixture.h"
#include "support/files.h"
#include "support/measures.h"
#include "support/wait.h"

namespace kavrel::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Blocks = std::span<const TestEngine::Block>;
using win32::SoundEndpoint;
using win32::SoundFormat;

// The sum keeps its sign, so drift one way in some blocks cancels drift the other way in others.
int TotalDrift(Blocks blocks) {
  return std::accumulate(blocks.begin(), blocks.end(), 0,
                         [](int sum, const auto& block) { return sum + block.drift; });
}

// Counts samples, not frames: 30 ms of stereo silence at 48 kHz gives 30 * 48 * 2 = 2880. An
// all-zero signal gives its whole size, as the search then ends at the end.
size_t LeadingZeros(SampleView samples) {
  return std::ranges::find_if(samples, [](int16_t sample) { return sample != 0; }) -
         samples.begin();
}

using Dummy = CardTest;

// Steps the clock by hand, so the counts can be checked just before and just after each block
// falls due.
TEST_F(Dummy, MovesABlockEveryTenMillisecondsAndTheTapsHoldTheSameBytes) {
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kDummyAudio));
  const TempDir directory;
  ASSERT_EQ(module->StartRawInputFileRecording(directory.Path("in").c_str()), 0);
  // The folder "no" was never made, so this start must fail, and it must not keep the next one
  // from succeeding.
  EXPECT_EQ(module->StartRawOutputFileRecording(directory.Path("no/out").c_str()), -1);
  ASSERT_EQ(module->StartRawOutputFileRecording(directory.Path("out").c_str()), 0);
  // Both taps are open but no stream runs yet. These 50 ms must add nothing to the files, which
  // are later compared byte for byte with the engine's log.
  Run(50);
  ASSERT_TRUE(StartPlayout(*module) && StartRecording(*module));
  for (size_t blocks = 0; blocks < 30; ++blocks) {
    Run(9);
    // Nine milliseconds into a step the counts still equal the blocks already finished. The tenth
    // millisecond brings the next one, in both directions.
    ASSERT_EQ(std::pair(engine.RecordedBlocks(), engine.PlayedBlocks()), std::pair(blocks, blocks));
    Run(1);
  }
  // 350 ms have passed by now, 50 before the start and 30 * 10 after it, which leaves 650 of 1000.
  EXPECT_EQ(module->TimeUntilNextProcess(), 650);
  EXPECT_EQ(module->StopRecording(), 0);
  EXPECT_EQ(module->StopPlayout(), 0);
  // Time goes on after the stop, and the exact sizes checked below show that no further block
  // arrives.
  Run(50);
  EXPECT_EQ(module->StopRawInputFileRecording(), 0);
  EXPECT_EQ(module->StopRawOutputFileRecording(), 0);

  const TestEngine::Log log = engine.Seen();
  Samples pattern;
  // The eight-sample pattern goes into 30 * 160 = 4800 samples exactly 600 times, so the loop ends
  // at the very length the log should have.
  while (pattern.size() < 30 * 160)
    pattern.insert(pattern.end(), {0, -5000, -16000, -5000, 0, 5000, 16000, 5000});
  EXPECT_EQ(log.recorded, pattern);
  const TestEngine::Block block = log.recordedBlocks.back();
  EXPECT_EQ(std::tuple(block.rateHz, block.channels, block.delayMs, block.drift),
            std::tuple(16000U, 1, 0U, 0));
  EXPECT_EQ(ReadFile(directory.Path("in")), ToPcm(log.recorded));
  EXPECT_EQ(ReadFile(directory.Path("out")), ToPcm(log.played));
  EXPECT_EQ(CountedFrames(log.played, 1), 30 * 160);
}

// --- Core Audio ---

struct FormatCase {
  SoundFormat speaker;
  SoundFormat microphone;
  // Positive when the speaker side runs ahead. With a 44100 Hz speaker, one second holds 44100
  // frames that the engine takes as 44000 Hz, which makes 48109 frames at 48000 instead of 48000,
  // hence 109. The other way, 100 blocks of 440 frames last 44000/44100 s, in which a 48000 Hz
  // speaker plays 47891.2 frames, hence -108 once the fraction is cut. Two equal rates cancel out.
  int driftIn100Blocks;
};

class CoreFormats : public CardTest, public ::testing::WithParamInterface<FormatCase> {};

// Each case offers the wanted format between one that is too large and an 8000 Hz one, so passing
// means the module neither took the first entry nor fell back to the last. A 96000 Hz stereo block
// has 1920 samples, while 96000 Hz mono has 960, as many as 48000 Hz stereo.
TEST_P(CoreFormats, NoFrameIsLostOrRepeatedEitherWay) {
  const FormatCase& c = GetParam();
  // 96 kHz stereo is on offer throughout, but its blocks are too large.
  ChangeSpeaker([&](SoundEndpoint& e) { e.formats = {{96000, 2}, c.speaker, {8000, 1}}; });
  ChangeMicrophone([&](SoundEndpoint& e) { e.formats = {{96000, 2}, c.microphone, {8000, 2}}; });
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsCoreAudio));
  Run(5000);

  const TestEngine::Log log = engine.Seen();
  // The engine sees 44100 Hz as 44000, with blocks of 440 frames, so such a block lasts slightly
  // less than 10 ms of device time.
  const auto engineRate = [](SoundFormat format) {
    return format.rateHz == 44100 ? 44000 : format.rateHz;
  };
  // Frames times 100 must equal the rate, which checks that a block is 10 ms long by the engine's
  // reckoning.
  const auto shape = [](const TestEngine::Block& b) {
    return std::tuple(b.rateHz, b.frames * 100, b.channels);
  };
  const auto expectedShape = [&](SoundFormat f) {
    return std::tuple(engineRate(f), engineRate(f), int{f.channels});
  };
  EXPECT_EQ(shape(log.playedBlocks.back()), expectedShape(c.speaker));
  EXPECT_EQ(shape(log.recordedBlocks.back()), expectedShape(c.microphone));
  EXPECT_EQ(Ask(module, &Adm::PlayoutSampleRate), engineRate(c.speaker));

  // The speaker starts with its 40 ms buffer of silence.
  EXPECT_EQ(CountedFrames(Heard(), c.speaker.channels),
            static_cast<int>(c.speaker.rateHz * 4960 / 1000));
  // Only whole blocks reach the engine. At 44100 Hz five seconds hold 220500 frames, or 501 blocks
  // of 440 with 60 frames left waiting, so 220440 are expected. At 48000 Hz nothing is left over.
  const uint32_t blockFrames = engineRate(c.microphone) / 100;
  EXPECT_EQ(CountedFrames(log.recorded, c.microphone.channels),
            static_cast<int>(5 * c.microphone.rateHz / blockFrames * blockFrames));

  // A full speaker buffer and one recorded block. At 44100 Hz each side may be up to a block off.
  const int slackMs = c.speaker.rateHz == 44100 || c.microphone.rateHz == 44100 ? 10 : 0;
  for (const auto& block : log.recordedBlocks) ASSERT_NEAR(block.delayMs, 50, slackMs);
  EXPECT_EQ(TotalDrift(Blocks(log.recordedBlocks).first(100)), c.driftIn100Blocks);
  EXPECT_THAT(Process(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rates, CoreFormats,
                         ::testing::Values(FormatCase{{48000, 2}, {48000, 2}, 0},
                                           FormatCase{{44100, 2}, {44100, 2}, 0},
                                           FormatCase{{44100, 2}, {48000, 1}, 109},
                                           FormatCase{{48000, 2}, {44100, 1}, -108},
                                           FormatCase{{16000, 1}, {16000, 1}, 0},
                                           FormatCase{{96000, 1}, {96000, 1}, 0}));

using CoreStreams = CardTest;

// Packets of 3 ms are 144 frames and a block is 480, so blocks must be put together across packet
// borders. After 300 ms both sizes come out even, and the count can be exact.
TEST_F(CoreStreams, PacketsOfAnySizeBecomeBlocks) {
  ChangeMicrophone([](SoundEndpoint& e) { e.bufferMs = e.periodMs = 3; });
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsCoreAudio));
  ASSERT_TRUE(StartRecording(*module));
  Run(300);
  EXPECT_EQ(CountedFrames(engine.Seen().recorded, 2), 30 * 480);

  // From here on packets are flagged as silent, and the engine must get zeros for them, in blocks
  // that keep arriving on time.
  ChangeMicrophone([](SoundEndpoint& e) { e.flagsSilence = true; });
  Run(30);
  const Samples recorded = engine.Seen().recorded;
  // This has to stop the test on a wrong size, since the next line steps 30 * 960 samples into the
  // vector.
  ASSERT_EQ(recorded.size(), 33U * 960);
  EXPECT_THAT(Samples(recorded.begin() + 30 * 960, recorded.end()), Each(0));

  // Larger than the endpoint's buffer, which no sound driver should do.
  ChangeMicrophone([](SoundEndpoint& e) { e.periodMs = 30; });
  Run(60);
  EXPECT_THAT(Process(), ElementsAre("recording error"));
}

TEST_F(CoreStreams, DelaysStartFromTheBufferAndNeverGoNegative) {
  ChangeSpeaker([](SoundEndpoint& e) {
    e.bufferMs = 22;
    e.latencyMs = 7;
  });
  // An error of 60 ms in the timestamps would take the recording delay below zero if it were not
  // held at 0.
  ChangeMicrophone([](SoundEndpoint& e) { e.timestampErrorMs = 60; });
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsCoreAudio));
  EXPECT_EQ(Ask(module, &Adm::PlayoutDelay), 7 + 10 + 20);
  Run(200);
  // The block's delay is that of the playout, 22 ms, plus a recording delay held at 0.
  EXPECT_EQ(engine.Seen().recordedBlocks.back().delayMs, 22U);
  EXPECT_EQ(Ask(module, &Adm::RecordingDelay), 0);

  EXPECT_EQ(module->StopPlayout(), 0);
  Run(20);
  // Stopping keeps the last known delay. Only the next InitPlayout clears it, even before playout
  // has started.
  EXPECT_EQ(Ask(module, &Adm::PlayoutDelay), 22);
  ASSERT_EQ(module->InitPlayout(), 0);
  Run(20);
  EXPECT_EQ(Ask(module, &Adm::PlayoutDelay), 0) << "nothing has been written in this run";
}

// Mono is asked for both ways, but the microphone has 48000 Hz only in stereo. The module takes
// the higher rate and gives up mono, and the channel set to left beforehand reads as both
// afterwards.
TEST_F(CoreStreams, TheChannelCountIsAPreferenceThatYieldsToTheRate) {
  ChangeMicrophone([](SoundEndpoint& e) { e.formats = {{16000, 1}, {48000, 2}}; });
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsCoreAudio));
  ASSERT_EQ(module->SetRecordingChannel(Adm::kChannelLeft), 0);
  // Joining the results with | makes both calls run and gives 0 only if both succeed.
  ASSERT_EQ(module->SetStereoPlayout(false) | module->SetStereoRecording(false), 0);
  ASSERT_EQ(module->InitPlayout() | module->InitRecording(), 0);
  EXPECT_EQ(Ask(module, &Adm::StereoPlayout), 0);
  EXPECT_EQ(Ask(module, &Adm::StereoRecording), 1);
  EXPECT_EQ(Ask(module, &Adm::RecordingChannel), Adm::kChannelBoth);

  EXPECT_EQ(module->StopPlayout(), 0);
  ChangeSpeaker([](SoundEndpoint& e) { e.formats = {{22050, 2}}; });
  // With 22050 Hz as the only format there is nothing to fall back on, so the call fails and
  // playout stays uninitialised.
  EXPECT_EQ(module->InitPlayout(), -1);
  EXPECT_FALSE(module->PlayoutIsInitialized());
}

TEST_F(CoreStreams, TheUnfedMicrophoneHearsPhrasesWithPauses) {
  card.FeedMicrophone(nullptr);
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsCoreAudio));
  Run(3000);
  const Samples heard = ChannelOf(engine.Seen().recorded, 0);
  // The bounds are wide: 1000 to 4000 over the first two seconds at 48 kHz, and 2 to 18 over the
  // last 40000 samples. The pause is thus quiet but not digital silence.
  EXPECT_NEAR(Rms(SampleView(heard).first(96000)), 2500, 1500);
  EXPECT_NEAR(Rms(SampleView(heard).last(40000)), 10, 8);
}

// --- Wave ---

class WaveStreams : public CardTest {
 protected:
  // Reads the adaptive threshold through the public buffer query, whose size follows it. If the
  // query fails, the test is marked as failed and 0 is returned.
  int ThresholdMs() const {
    Adm::BufferType type{};
    uint16_t sizeMs = 0;
    EXPECT_EQ(module->PlayoutBuffer(&type, &sizeMs), 0);
    return sizeMs;
  }
};

TEST_F(WaveStreams, PrimesThenFallsSlowlyWithoutLosingAFrame) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  Run(2000);
  EXPECT_EQ(LeadingZeros(Heard()), 30U * 48 * 2);
  // The first two looks find the priming below the floor, and each raises the initial 80 ms.
  EXPECT_EQ(ThresholdMs(), 100);
  // The queue stays within 9 ms of the threshold, plus the block just written.
  EXPECT_NEAR(Ask(module, &Adm::PlayoutDelay), 105, 14);
  Run(2000);
  EXPECT_NEAR(ThresholdMs(), 90, 1);
  Run(8000);
  EXPECT_NEAR(ThresholdMs(), 30, 5);

  const TestEngine::Log log = engine.Seen();
  // All 12 s but the 30 ms of priming are heard as one unbroken count, so the threshold came down
  // without a frame being dropped.
  EXPECT_EQ(CountedFrames(Heard(), 2), (12000 - 30) * 48);
  // The tolerance of 480 frames is one block that may still be filling.
  EXPECT_NEAR(CountedFrames(log.recorded, 1), 12000 * 48, 480);
  EXPECT_EQ(TotalDrift(log.recordedBlocks), 0);
  EXPECT_THAT(Process(), IsEmpty());
}

TEST_F(WaveStreams, RaisesItsThresholdAfterAnUnderrun) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  Run(12000);
  const int before = ThresholdMs();

  // The speaker swallows the whole queue at once, as it would seem to a thread that was held up.
  ChangeSpeaker([](SoundEndpoint& e) { e.clockRatio = 100; });
  // At a hundred times its speed the speaker gets through 1.2 s of audio in 12 ms, far more than
  // is queued.
  Run(12);
  ChangeSpeaker([](SoundEndpoint& e) { e.clockRatio = 1; });
  Run(100);
  EXPECT_GE(ThresholdMs(), before + 15);
  // Silence between frames is allowed here because the queue ran dry. A lost or repeated frame
  // would still give -1 and fail the comparison.
  EXPECT_GT(CountedFrames(Heard(), 2, /*gaps=*/true), 12000 * 48);
}

// At 48000 counts a second, a 17-bit counter wraps after about 2.7 s, and the microphone's, which
// starts 100001 counts short of the 32-bit end, after about 2.1 s. Both wrap within the 7 s run.
TEST_F(WaveStreams, FollowsShortCountersAndReportsTheDriftBetweenTheClocks) {
  ChangeSpeaker([](SoundEndpoint& e) {
    e.positionBits = 17;
    e.clockRatio = 1.001;
  });
  ChangeMicrophone([](SoundEndpoint& e) { e.firstPosition = 0xFFFFFFFF - 100000; });
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsWaveAudio));
  // A fixed size keeps the threshold from moving, so the delay can be checked against one value
  // for the whole run.
  ASSERT_EQ(module->SetPlayoutBuffer(Adm::kFixedBufferSize, 120), 0);
  ASSERT_EQ(module->SetStereoPlayout(false) | module->SetStereoRecording(true), 0);
  ASSERT_TRUE(StartPlayout(*module) && StartRecording(*module));
  Run(7000);

  const TestEngine::Log log = engine.Seen();
  // Leaves out about the first second, while the streams settle. The span points into `log`, which
  // must therefore stay alive as a named copy.
  const Blocks settled = Blocks(log.recordedBlocks).last(600);
  for (const auto& block : settled) {
    ASSERT_NEAR(block.delayMs, 128, 17);
    ASSERT_NEAR(block.drift, 0, 1);
  }
  // A speaker 0.1% fast gains 0.48 frames a block. Single blocks can report only whole frames, so
  // each is near 0, but 600 of them must add up to 288.
  EXPECT_NEAR(TotalDrift(settled), 600 * 480 * 0.001, 2);
  // By its own fast clock the speaker plays 7007 ms in 7000, of which the first 30 are priming.
  EXPECT_NEAR(CountedFrames(Heard(), 1), (7007 - 30) * 48, 1);
  EXPECT_NEAR(CountedFrames(log.recorded, 2), 7000 * 48, 480);
  EXPECT_THAT(Process(), IsEmpty());
}

TEST_F(WaveStreams, CountsHeadersOnceThePositionLags) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  Run(1500);
  // Only the reported position falls behind. The speaker plays on at its normal speed, which is
  // why no frame is missing from what is heard at the end.
  ChangeSpeaker([](SoundEndpoint& e) { e.positionRatio = 0.98; });
  Run(100);
  EXPECT_THAT(Process(), ElementsAre("playout warning"));
  Run(8000);
  EXPECT_EQ(ThresholdMs(), 80);
  // Once whole 10 ms headers are counted, the delay moves in steps of 10. The threshold stays at
  // 80 instead of sinking towards 30, and drift is reported as 0.
  EXPECT_EQ(Ask(module, &Adm::PlayoutDelay) % 10, 0);
  EXPECT_EQ(engine.Seen().recordedBlocks.back().drift, 0);
  EXPECT_EQ(CountedFrames(Heard(), 2), (9600 - 30) * 48);
}

TEST_F(WaveStreams, WaitsForAPartialBufferButNotForEver) {
  ChangeMicrophone([](SoundEndpoint& e) { e.showsPartialBuffers = true; });
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  Run(205);
  ChangeMicrophone([](SoundEndpoint& e) { e.stalled = true; });
  Run(6);
  ChangeMicrophone([](SoundEndpoint& e) { e.stalled = false; });
  Run(100);
  // The stall is short enough to wait out. The microphone ran for 205 + 100 ms, which gives 30
  // whole blocks and half of another, with no frame missing.
  EXPECT_EQ(CountedFrames(engine.Seen().recorded, 1), 30 * 480);

  ChangeMicrophone([](SoundEndpoint& e) { e.stalled = true; });
  Run(60);
  ChangeMicrophone([](SoundEndpoint& e) { e.stalled = false; });
  Run(40);
  const TestEngine::Log log = engine.Seen();
  // Frame n has the value n, so without a gap 30 * 480 + 1 = 14401 would come next. Reading 14881
  // shows that exactly one block was given up during the 60 ms stall.
  EXPECT_EQ(log.recorded.at(30 * 480), 31 * 480 + 1) << "the half-filled block is skipped";
  for (const auto& block : log.recordedBlocks) ASSERT_EQ(block.frames, 480U);
}

// --- Both ---

using Streams = LayerTest;

TEST_P(Streams, TheReportedDelayIsTheTrueOne) {
  // An empty feed leaves the microphone nothing but the echo, whose samples can then be read as
  // frame numbers.
  card.FeedMicrophone(Samples());
  card.SetEchoPath({{.delayMs = 15, .gain = 1}});
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_EQ(module->SetStereoPlayout(false) | module->SetStereoRecording(false), 0);
  ASSERT_TRUE(StartPlayout(*module) && StartRecording(*module));
  Run(500);

  // An echo's value tells which frame it was, and so how many were asked for since.
  size_t playedFrames = 0;
  // The hook runs before the block is logged and without the engine's lock, so it may call Seen().
  // It notes how many frames had been asked for when the last block arrived.
  engine.Behave({.onRecorded = [&] { playedFrames = engine.Seen().played.size(); }});
  Run(10);
  const TestEngine::Log log = engine.Seen();
  // With 24480 frames asked for and an echo value of 21360, 3120 frames or 65 ms lie between them,
  // and 50 remain without the 15 ms path. This holds while fewer than 30000 frames have been
  // played, as the count then starts again.
  const double trueDelayMs = (static_cast<double>(playedFrames) - log.recorded.back()) / 48 - 15;
  // Core Audio counts from the block's first frame and Wave from its last.
  EXPECT_NEAR(log.recordedBlocks.back().delayMs,
              trueDelayMs + (GetParam() == Adm::kWindowsCoreAudio ? 10 : 0), 1);
  // The hook refers to a local variable, so the module has to go before the test's locals do.
  module.reset();
}

TEST_P(Streams, AskingForAvailabilityLeavesACallAlone) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  EXPECT_EQ(Ask(module, &Adm::PlayoutIsAvailable), 1);
  EXPECT_FALSE(module->PlayoutIsInitialized());
  ASSERT_TRUE(StartPlayout(*module) && StartRecording(*module));
  Run(100);
  EXPECT_EQ(Ask(module, &Adm::PlayoutIsAvailable), 1);
  EXPECT_EQ(Ask(module, &Adm::RecordingIsAvailable), 1);
  Run(100);
  // The count may fall short by the start-up silence, but a break in the middle would give -1 and
  // fail.
  EXPECT_GE(CountedFrames(Heard(), 2), 160 * 48);
  EXPECT_GE(engine.RecordedBlocks(), 19U);
}

TEST_P(Streams, GainControlReadsAndSetsTheMicrophoneVolume) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  const auto maximum = static_cast<uint32_t>(Ask(module, &Adm::MaxMicrophoneVolume));
  engine.Behave({.newMicLevel = maximum / 5});
  Run(100);
  EXPECT_EQ(card.State().microphones[0].volume, 0.5F) << "not while AGC is off";

  ASSERT_EQ(module->SetAGC(true), 0);
  // The new level takes effect on the device first and comes back as the current level of a later
  // block, so time is moved on until it shows.
  EXPECT_TRUE(WaitUntil([&] {
    Run(10);
    return engine.Seen().recordedBlocks.back().micLevel == maximum / 5;
  }));
  EXPECT_FLOAT_EQ(card.State().microphones[0].volume, 0.2F);
}

TEST_P(Streams, LoadIsTheShareOfTimeSpentInTheEngine) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_TRUE(StartRecording(*module));
  // The test's thread stands still meanwhile, so the callback may move the clock.
  engine.Behave({.onRecorded = [&] { clock.Advance(1); }});
  // Counts blocks rather than milliseconds, because the callback moves the clock too. The step
  // limit ends the loop if blocks stop coming. One millisecond in each 10 ms block makes a load of
  // about 10%.
  for (int step = 0; step < 60000 && engine.RecordedBlocks() < 600; ++step) Run(1);
  EXPECT_NEAR(Ask(module, &Adm::CPULoad), 10, 1);
}

INSTANTIATE_TEST_SUITE_P(Layers, Streams, kHardwareLayers);

}  // namespace
}  // namespace kavrel::test
