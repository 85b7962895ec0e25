// The AVI recorder on the stepped clock, with GStreamer and our own player as readers.
#include <gtest/gtest.h>
#include <win32_control.h>

#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

#include "platform/tick_counter.h"
#include "support/command.h"
#include "support/measures.h"
#include "support/wait.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;
// 64 by 48 in I420 is 3072 bytes of luma and two chroma planes of 768, so 4608 bytes a picture.
constexpr size_t kPictureBytes = I420Length(kWidth, kHeight);

// The sum of squared errors starts at 1e-9, so equal pictures divide by a tiny number instead of
// zero. For 4608 bytes that gives about 175 dB, while a single byte that is off by one already
// drops the result to about 85 dB. `b` must be at least as long as `a`, whose size rules the loop.
double PsnrDb(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  double error = 1e-9;
  for (size_t i = 0; i < a.size(); ++i) error += (a[i] - b[i]) * (a[i] - b[i]);
  return 10 * std::log10(255.0 * 255 * static_cast<double>(a.size()) / error);
}

class AviRecorderTest : public testing::Test {
 protected:
  AviRecorderTest() { _recorder->RegisterModuleFileCallback(&_events); }

  // A codec with `plfreq` 0 means a file without sound, and the last argument is then true. That
  // is why the default `CodecInst` is enough for the video-only tests.
  int32_t Start(const VideoCodec& video, const CodecInst& audio = {}) {
    return _recorder->StartRecordingVideoFile(_path.c_str(), audio, video, 2, audio.plfreq == 0);
  }

  // The frame is taken by value, so the time stamp goes onto a copy. A positive `delayMs` makes a
  // picture that is not yet due on the stepped clock.
  int32_t AddPicture(VideoFrame frame, int64_t delayMs = 0) {
    frame.renderTimeMs = TickCounter::NowMs() + delayMs;
    return _recorder->RecordVideoToFile(frame);
  }

  /// Lets the recorder thread finish what it has been woken for, then moves the clock.
  void Advance(uint32_t ms) { _clock.Advance(ms, "AviRecorder"); }

  /// A new picture every 40 ms and, where there is one, the sound in frames of 10 ms.
  void Feed(uint32_t ms, SampleView sound = {}) {
    // One turn is 10 ms. Every fourth turn brings a picture numbered `block / 4`, so Feed(200)
    // makes 20 turns and pictures 0 to 4. An ASSERT that fails in here leaves only this helper,
    // not the test that called it.
    for (uint32_t block = 0; block < ms / 10; ++block) {
      if (block % 4 == 0) {
        ASSERT_EQ(AddPicture(Picture(kWidth, kHeight, block / 4)), 0);
      }
      if (!sound.empty()) {
        // 160 samples are 10 ms at 16 kHz. The caller must pass at least `ms / 10 * 160` samples:
        // Feed(2000) reads 32000.
        ASSERT_TRUE(Record(*_recorder, sound.subspan(block * 160, 160), 16000));
      }
      // The clock moves last, so the picture and the sound of one turn carry the same time.
      Advance(10);
    }
  }

  // `branch` is the demuxer's pad and what follows it, such as "video_0 ! vp8dec". Each call
  // writes the same output file, so the bytes are read back before another call can replace them.
  Bytes Gstreamer(const std::string& branch) const {
    const std::string out = _dir.Path("decoded.raw");
    RunCommand("gst-launch-1.0 -q filesrc location=" + _path + " ! avidemux name=d d." + branch +
               " ! filesink location=" + out);
    return ReadFile(out);
  }

  // The qualifier is needed because this member hides the free function of the same name.
  Bytes PlayedPictures() { return test::PlayedPictures(*_player, _path); }

  // Members are built in this order and destroyed in reverse. The clock, the directory and the
  // event sink therefore exist before the recorder and the player and outlast them, which matters
  // because the recorder holds a pointer to `_events`.
  win32::SteppedClock _clock;
  TempDir _dir;
  const std::string _path = _dir.Path("call.avi");
  FileEvents _events;
  const OwnedRecorder _recorder{CreateFileRecorder(1, AviFormat)};
  const OwnedPlayer _player{CreateFilePlayer(2, AviFormat)};
};

class AviRoundTripTest : public AviRecorderTest,
                         public testing::WithParamInterface<std::tuple<std::string, CodecInst>> {
 protected:
  void CheckVideo(bool vp8, uint32_t ms) {
    const Bytes pixels = PlayedPictures();
    // The player and GStreamer must agree byte for byte. Raw I420 can be compared directly because
    // its rows of 64 and 32 bytes are multiples of 4 and need no padding.
    EXPECT_TRUE(pixels == Gstreamer(vp8 ? "video_0 ! vp8dec" : "video_0"));
    const size_t frames = pixels.size() / kPictureBytes;
    // One picture more or less is allowed: 2000 ms may give 49 to 51 frames.
    EXPECT_NEAR(frames * 40, ms, 40);
    // A picture is written when its time is over, or when the audio passes its start.
    for (uint32_t i = 0; i < frames; ++i) {
      const auto picture = std::span(pixels).subspan(i * kPictureBytes, kPictureBytes);
      // 150 dB can only be reached by an exact copy, as one wrong byte gives about 85. VP8 loses
      // detail, so 35 dB is asked of it.
      EXPECT_GT(PsnrDb(picture, Pixels(Picture(kWidth, kHeight, i))), vp8 ? 35 : 150)
          << "picture " << i;
    }
  }

  void CheckAudio(const CodecInst& codec, uint32_t ms) {
    ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, false), 0);
    const Samples ours = Play(*_player, codec.plfreq);
    static_cast<void>(
        _player
            ->StopPlayingFile());  // The file has played to its end, which leaves the player idle.
    // Payload type 0 is mu-law and has to be decoded first; the other sound used here is L16,
    // which the demuxer hands out as plain PCM.
    const Samples theirs = FromPcm(Gstreamer(codec.pltype == 0 ? "audio_0 ! mulawdec" : "audio_0"));
    for (const Samples& sound : {ours, theirs}) {
      // This has to stop the check before the next line runs: `size() - 800` is unsigned and would
      // wrap for a very short sound. With at least 960 ms at 8 kHz there are 7680 samples, so 400
      // can be cut from both ends.
      ASSERT_NEAR(sound.size() * 1000 / static_cast<size_t>(codec.plfreq), ms, 40);
      EXPECT_GT(ToneSnrDb(SampleView(sound).subspan(400, sound.size() - 800), 440, codec.plfreq),
                30);
    }
  }
};

TEST_P(AviRoundTripTest, TwoFilesInARowDecodeEverywhere) {
  const auto& [videoName, audio] = GetParam();
  const Samples tone = audio.plfreq > 0 ? Tone(440, 16000, 32000, 8000) : Samples();
  // The second file is shorter and goes to the same path through the same recorder and player.
  // Anything left over from the first, in the file or in their state, would upset its length or
  // its pictures.
  for (const uint32_t ms : {2000, 1000}) {
    ASSERT_EQ(Start(Video(videoName, kWidth, kHeight, 25), audio), 0);
    Feed(ms, tone);
    ASSERT_EQ(_recorder->StopRecording(), 0);
    CheckVideo(videoName == "VP8", ms);
    if (audio.plfreq > 0) CheckAudio(audio, ms);
  }
  // A stop that the owner asked for must not be reported as an end through the callback.
  EXPECT_EQ(_events.recordEnds, 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviRoundTripTest,
                         testing::Combine(testing::Values("I420", "VP8"),
                                          testing::Values(CodecInst{}, L16(16000), Pcmu())));

// Pictures arrive 25 times a second, fewer than the file's rate, so some must be written more than
// once to keep it. A period cut to whole milliseconds would drift: 16 ms at 60 frames a second
// makes 312 pictures in 5 seconds, not 300.
TEST_F(AviRecorderTest, HoldsFrameRatesThatDoNotDivideASecond) {
  // Five seconds at 16 kHz, which is just what Feed(5000) reads.
  const Samples silence(80000);
  for (const uint8_t rate : {30, 60}) {
    for (const CodecInst& audio : {CodecInst{}, Pcmu()}) {
      ASSERT_EQ(Start(Video("I420", kWidth / 2, kHeight / 2, rate), audio), 0);
      Feed(5000, audio.plfreq > 0 ? SampleView(silence) : SampleView());
      EXPECT_EQ(_recorder->StopRecording(), 0);
      // The file is 32 by 24 though Feed brings pictures of 64 by 48, so a played picture has a
      // quarter of the bytes, 1152.
      EXPECT_NEAR(PlayedPictures().size() / (kPictureBytes / 4), 5 * rate, 1);
    }
  }
}

TEST_F(AviRecorderTest, VideoOnlyPlayoutFollowsTheClock) {
  ASSERT_EQ(Start(Video("I420", kWidth, kHeight, 25)), 0);
  Feed(200);
  EXPECT_EQ(_recorder->StopRecording(), 0);
  ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, true), 0);
  VideoFrame frame;
  EXPECT_EQ(_player->TimeUntilNextVideoFrame(), 1);
  EXPECT_EQ(_player->GetVideoFromFile(frame), 0);
  // Recording has stopped, so there is no recorder thread to wait for and the clock is moved
  // directly.
  _clock.Advance(30);
  // The second picture is due 41 ms after the start, the first millisecond plus 40 for 25 frames a
  // second: 41 - 30 = 11.
  EXPECT_EQ(_player->TimeUntilNextVideoFrame(), 11);
  _clock.Advance(30);
  // At 60 ms the picture is 19 ms late, and the answer stays at 0. A negative value would make the
  // loop in `PlayedPictures` take the file for finished.
  EXPECT_EQ(_player->TimeUntilNextVideoFrame(), 0);
}

TEST_F(AviRecorderTest, SoundFromBeforeTheFirstPictureIsLeftOut) {
  ASSERT_EQ(Start(Video("I420", kWidth, kHeight, 25), L16(16000)), 0);
  // 100 ms of sound with the value 1 before any picture; the later sound has the value 2, so the
  // two can be told apart in the file.
  ASSERT_TRUE(Record(*_recorder, Samples(1600, 1), 16000));
  Advance(100);
  EXPECT_EQ(Start(Video("VP8", 16, 16, 5), Pcmu()), -1) << "a refused start must change nothing";
  Feed(200, Samples(3200, 2));
  EXPECT_EQ(_recorder->StopRecording(), 0);
  ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, false), 0);
  // L16 keeps samples exactly, so this shows that no early sample got in and that none of the 200
  // ms after the first picture was lost.
  EXPECT_EQ(Play(*_player, 16000), Samples(3200, 2));
}

TEST_F(AviRecorderTest, StoppingWritesWhatIsStillQueued) {
  constexpr uint32_t kBlocks = 90;
  const Samples tone = Tone(440, 16000, 16000 * kBlocks / 100, 8000);
  for (const CodecInst& audio : {L16(16000), Pcmu(), CodecInst{}}) {
    for (int recording = 0; recording < 2; ++recording) {
      ASSERT_EQ(Start(Video("I420", kWidth, kHeight, 25), audio), 0);
      // Times ahead of the clock hold the thread back, as if it had fallen that far behind.
      const int64_t startMs = TickCounter::NowMs();
      AudioFrame frame;
      for (uint32_t block = 0; block < kBlocks; ++block) {
        if (block % 4 == 0) {
          // The clock stands still in this loop, so each picture gets its place in the file
          // through the delay: block 88 is stamped 880 ms ahead.
          ASSERT_EQ(AddPicture(Picture(kWidth, kHeight, block / 4), block * 10), 0);
        }
        if (audio.plfreq == 0) continue;
        const int64_t playoutMs = startMs + block * 10;
        ASSERT_EQ(
            frame.UpdateFrame(-1, 0, &tone[block * 160], 160, 16000, kNormalSpeech, kVadActive, 1),
            0);
        ASSERT_EQ(_recorder->RecordAudioToFile(frame, &playoutMs), 0);
      }
      // At this point 900 ms of media may still be queued, and the stop has to write it before it
      // returns.
      ASSERT_EQ(_recorder->StopRecording(), 0);

      // Each picture in turn, none left out, none out of order.
      const Bytes pixels = PlayedPictures();
      // Repeated pictures are folded into one entry, so 0, 0, 1 becomes 0, 1. A picture that
      // matches none of those fed gets the number 23, which is not in `fed`, and so fails the
      // comparison.
      std::vector<uint32_t> numbers;
      for (size_t at = 0; at + kPictureBytes <= pixels.size(); at += kPictureBytes) {
        const Bytes picture(pixels.begin() + at, pixels.begin() + at + kPictureBytes);
        uint32_t number = 0;
        while (number < kBlocks / 4 + 1 && picture != Pixels(Picture(kWidth, kHeight, number)))
          ++number;
        if (numbers.empty() || numbers.back() != number) numbers.push_back(number);
      }
      std::vector<uint32_t> fed(kBlocks / 4 + 1);
      std::iota(fed.begin(), fed.end(), 0U);
      EXPECT_EQ(numbers, fed) << audio.plname << ", recording " << recording;
      if (audio.plfreq == 0) continue;

      ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, false), 0);
      const Samples sound = Play(*_player, audio.plfreq);
      static_cast<void>(_player->StopPlayingFile());  // The file has played to its end, which
                                                      // leaves the player idle.
      EXPECT_NEAR(sound.size() * 1000.0 / audio.plfreq, kBlocks * 10, 10)
          << audio.plname << ", recording " << recording;
    }
  }
}

TEST_F(AviRecorderTest, AFullQueueEndsTheRecording) {
  ASSERT_EQ(Start(Video("I420", 4, 4, 25), L16(8000)), 0);
  // With the clock at rest, 101 frames of 10 ms are accepted and the next one is refused, which
  // also ends the recording.
  EXPECT_TRUE(Record(*_recorder, Samples(101 * 80), 8000));
  EXPECT_FALSE(Record(*_recorder, Samples(80), 8000));
  EXPECT_FALSE(_recorder->IsRecording());

  ASSERT_EQ(Start(Video("I420", 4, 4, 25)), 0);
  // Stamped a second ahead, none of these pictures falls due, so they stay queued; the 301st finds
  // no room.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(AddPicture(Picture(4, 4, 0), 1000), 0);
  EXPECT_EQ(AddPicture(Picture(4, 4, 0), 1000), -1);
  EXPECT_FALSE(_recorder->IsRecording());
}

TEST_F(AviRecorderTest, APictureOfTheWrongSizeEndsTheRecordingAndIsReported) {
  // An owner may well stop the recorder from within the callback.
  struct Stopper : FileEvents {
    // The stop comes before the count, so a test that sees `recordEnds` at 1 knows that the stop
    // inside the callback has returned.
    void RecordFileEnded(int32_t id) override {
      static_cast<void>(recorder->StopRecording());  // It may have stopped already.
      FileEvents::RecordFileEnded(id);
    }
    FileRecorder* recorder = nullptr;
  } stopper;
  // The pointer is set before the callback is registered, so the callback cannot meet a null
  // recorder.
  stopper.recorder = _recorder.get();
  _recorder->RegisterModuleFileCallback(&stopper);

  ASSERT_EQ(Start(Video("I420", kWidth, kHeight, 25)), 0);
  Feed(120);
  AddPicture(Picture(kWidth + 2, kHeight, 0));
  Advance(40);
  ASSERT_TRUE(WaitUntil([&] { return stopper.recordEnds == 1; }));
  EXPECT_FALSE(_recorder->IsRecording());
  // Feed(120) brought pictures 0, 1 and 2. They must survive in a playable file, without the
  // misfit.
  EXPECT_EQ(PlayedPictures().size(), 3 * kPictureBytes);
  // `stopper` is a local and dies before the fixture's recorder, which must not keep a pointer to
  // it.
  _recorder->RegisterModuleFileCallback(nullptr);
}

TEST_F(AviRecorderTest, AFailedStartLeavesTheRecorderIdle) {
  EXPECT_EQ(Start(Video("VP8", 15, 16, 25)), -1);
  EXPECT_EQ(_recorder->StartRecordingAudioFile(_path.c_str(), Pcmu(), 0), -1);
  {
    // The failure lasts only for this block. The same start succeeds below, which shows that the
    // failed one released what it had taken.
    const win32::FailingCalls failing("CreateThread");
    EXPECT_EQ(Start(Video("VP8", 16, 16, 25)), -1);
  }
  EXPECT_FALSE(_recorder->IsRecording());
  EXPECT_EQ(Start(Video("VP8", 16, 16, 25)), 0);
}

}  // namespace
}  // namespace kavrel::test
