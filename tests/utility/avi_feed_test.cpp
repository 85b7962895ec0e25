// The AVI recorder fed as an application feeds it: 10 ms of 16 kHz audio every 10 ms and pictures
// at the codec's frame rate, both stamped D ms ahead of the clock, on the stand-in's stepped clock.
// GStreamer's avidemux reads each file back: every picture is in it once, in order, and the sound
// as it was fed, except where the recorder's own pacing passes a picture over.
#include <gtest/gtest.h>
#include <win32_control.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/tick_counter.h"
#include "support/command.h"
#include "support/measures.h"
#include "utility/audio_coder.h"
#include "utility/file_tools.h"
#include "utility/video_frames_queue.h"

namespace kavrel::test {
namespace {

constexpr uint16_t kWidth = 176;
constexpr uint16_t kHeight = 144;
constexpr size_t kPictureBytes = I420Length(kWidth, kHeight);
constexpr uint32_t kFeedMs = 3000;
constexpr int kFeedRateHz = 16000;
constexpr size_t kSamplesPer10Ms = kFeedRateHz / 100;

uint32_t PicturesFed(uint32_t fps) { return kFeedMs * fps / 1000; }

/// Eight bands across the picture, dark or light by the bits of its number, so that the number
/// survives VP8.
VideoFrame NumberedPicture(uint32_t number) {
  Bytes pixels(kPictureBytes, 128);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x)
      pixels[y * kWidth + x] = (number >> (x * 8 / kWidth) & 1) != 0 ? 208 : 48;
  }
  VideoFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  static_cast<void>(frame.buffer.Assign(pixels));  // A picture this small always fits.
  return frame;
}

uint32_t NumberOf(std::span<const uint8_t> picture) {
  uint32_t number = 0;
  for (uint32_t band = 0; band < 8; ++band) {
    uint64_t sum = 0;
    uint32_t count = 0;
    const uint32_t first = band * kWidth / 8 + 4;
    const uint32_t last = (band + 1) * kWidth / 8 - 4;
    for (uint32_t y = 4; y + 4 < kHeight; ++y) {
      for (uint32_t x = first; x < last; ++x, ++count) sum += picture[y * kWidth + x];
    }
    if (sum > 128 * uint64_t{count}) number |= 1U << band;
  }
  return number;
}

/// The bytes that the file's audio stream should hold: the fed signal at the file's rate, or as
/// the recorder's own encoder turns it into packets.
Bytes ExpectedAudio(const CodecInst& codec, SampleView fed) {
  Bytes expected;
  AudioCoder encoder(9);
  const bool linear = codec.plname == std::string_view("L16");
  EXPECT_TRUE(linear || encoder.SetEncodeCodec(codec) == 0);
  std::array<uint8_t, 3840> packet{};
  AudioFrame frame;
  for (size_t at = 0; at + kSamplesPer10Ms <= fed.size(); at += kSamplesPer10Ms) {
    if (linear) {
      for (const int16_t sample : fed.subspan(at, kSamplesPer10Ms)) {
        expected.push_back(static_cast<uint8_t>(sample));
        expected.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
      }
      continue;
    }
    EXPECT_EQ(frame.UpdateFrame(-1, 0, &fed[at], kSamplesPer10Ms, kFeedRateHz, kNormalSpeech,
                                kVadActive, 1),
              0);
    uint32_t length = 0;
    EXPECT_EQ(encoder.Encode(frame, packet, length), 0);
    expected.insert(expected.end(), packet.begin(), packet.begin() + length);
  }
  return expected;
}

struct Case {
  const char* audio;
  uint8_t fps;
  uint32_t delayMs;
  const char* video;
};

CodecInst AudioCodec(std::string_view name) {
  if (name == "PCMU") return Pcmu();
  if (name == "PCMA") return Pcma();
  return L16(kFeedRateHz);
}

class AviFeedTest : public testing::TestWithParam<Case> {
 protected:
  AviFeedTest() { _recorder->RegisterModuleFileCallback(&_events); }

  /// Feeds kFeedMs of sound and pictures, each event at its own millisecond: picture k at
  /// k * 1000 / fps, before the sound of the same millisecond.
  void Feed(const Case& c, SampleView sound) {
    const uint32_t pictures = PicturesFed(c.fps);
    uint32_t picture = 0;
    uint32_t block = 0;
    uint32_t nowMs = 0;
    AudioFrame frame;
    while (block < kFeedMs / 10) {
      const uint32_t pictureMs = picture < pictures ? picture * 1000 / c.fps : UINT32_MAX;
      const uint32_t nextMs = std::min(pictureMs, block * 10);
      _clock.Advance(nextMs - nowMs, "AviRecorder");
      nowMs = nextMs;
      if (pictureMs == nowMs) {
        VideoFrame numbered = NumberedPicture(picture++);
        numbered.renderTimeMs = TickCounter::NowMs() + c.delayMs;
        ASSERT_EQ(_recorder->RecordVideoToFile(numbered), 0);
      }
      if (block * 10 == nowMs) {
        ASSERT_EQ(frame.UpdateFrame(-1, 0, &sound[block * kSamplesPer10Ms], kSamplesPer10Ms,
                                    kFeedRateHz, kNormalSpeech, kVadActive, 1),
                  0);
        const int64_t playoutMs = TickCounter::NowMs() + c.delayMs;
        ASSERT_EQ(_recorder->RecordAudioToFile(frame, &playoutMs), 0);
        ++block;
      }
    }
    _clock.Advance(kFeedMs - nowMs, "AviRecorder");
  }

  win32::SteppedClock _clock;
  TempDir _dir;
  const std::string _path = _dir.Path("feed.avi");
  FileEvents _events;
  const OwnedRecorder _recorder{CreateFileRecorder(1, AviFormat)};
};

/// Where the pacing begins picture k in the file, in ms: after k intervals of 1000 / fps ms,
/// each second's last one longer by what the rounding left.
uint32_t SlotMs(uint32_t k, uint32_t fps) { return k * (1000 / fps) + k / fps * (1000 % fps); }

/// The recorder writes the newest due picture when the audio written passes the video written. A
/// picture can be recorded from kRenderDelayMs before its render time, but not before it has come:
/// one whose slot begins sooner than that may have the previous picture in its place, and then be
/// passed over for the next.
bool PacingMayPassOver(uint32_t k, const Case& c) {
  const uint32_t arrivalMs = k * 1000 / c.fps;
  const uint32_t leadMs = std::min<uint32_t>(c.delayMs, VideoFramesQueue::kRenderDelayMs);
  return SlotMs(k, c.fps) + leadMs < arrivalMs;
}

TEST_P(AviFeedTest, EveryPictureOnceAndTheSoundAsFed) {
  const Case& c = GetParam();
  const CodecInst audio = AudioCodec(c.audio);
  const Samples sound = Tone(440, kFeedRateHz, kFeedMs * kFeedRateHz / 1000, 8000);
  ASSERT_EQ(_recorder->StartRecordingVideoFile(_path.c_str(), audio,
                                               Video(c.video, kWidth, kHeight, c.fps), 2, false),
            0);
  Feed(c, sound);
  if (HasFatalFailure()) return;
  const auto sizeBeforeStop = std::filesystem::file_size(_path);
  ASSERT_EQ(_recorder->StopRecording(), 0);
  EXPECT_EQ(_events.recordEnds, 0);

  const bool vp8 = c.video == std::string_view("VP8");
  RunCommand("gst-launch-1.0 -q filesrc location=" + _path + " ! avidemux name=d d.video_0 ! " +
             "queue ! " + (vp8 ? "vp8dec ! " : "") + "filesink location=" + _dir.Path("video.raw") +
             " d.audio_0 ! queue ! filesink location=" + _dir.Path("audio.raw"));
  const Bytes video = ReadFile(_dir.Path("video.raw"));
  const Bytes fileSound = ReadFile(_dir.Path("audio.raw"));

  ASSERT_EQ(video.size() % kPictureBytes, 0U);
  std::vector<uint32_t> numbers;
  for (size_t at = 0; at < video.size(); at += kPictureBytes) {
    const auto picture = std::span(video).subspan(at, kPictureBytes);
    numbers.push_back(NumberOf(picture));
    if (!vp8) {
      EXPECT_TRUE(std::ranges::equal(picture, NumberedPicture(numbers.back()).buffer.Bytes()))
          << "picture " << numbers.size() - 1;
    }
  }
  const uint32_t fed = PicturesFed(c.fps);
  std::vector<uint32_t> passedOver;
  for (uint32_t k = 0; k < fed; ++k) {
    if (PacingMayPassOver(k, c)) passedOver.push_back(k);
  }
  if (passedOver.empty()) {
    std::vector<uint32_t> everyOnce(fed);
    std::iota(everyOnce.begin(), everyOnce.end(), 0U);
    EXPECT_EQ(numbers, everyOnce);
  } else {
    // In order, each at most twice, none missing but those; at most one more than were fed, for
    // the stop writes a picture that is not in the file yet.
    EXPECT_TRUE(std::ranges::is_sorted(numbers));
    EXPECT_LE(numbers.size(), fed + 1);
    EXPECT_GE(numbers.size(), fed);
    for (uint32_t k = 0; k < fed; ++k) {
      const auto count = std::ranges::count(numbers, k);
      EXPECT_LE(count, 2) << "picture " << k;
      EXPECT_TRUE(count > 0 || std::ranges::count(passedOver, k) > 0) << "picture " << k;
    }
  }

  // The sound as fed, in order and whole but for at most 10 ms at one end or the other.
  const Bytes expected = ExpectedAudio(audio, sound);
  const size_t bytesPer10Ms = expected.size() / (kFeedMs / 10);
  const auto found = Find(expected, fileSound);
  EXPECT_TRUE(!fileSound.empty() && found.size() == fileSound.size() &&
              expected.size() - fileSound.size() <= bytesPer10Ms)
      << "the file holds " << fileSound.size() / bytesPer10Ms * 10 << " ms of " << kFeedMs
      << " ms of audio";

  // Written as it came, not at the stop: all but the last D ms of the sound at least, give or take
  // what the C runtime holds back.
  const size_t bytesPerMs = bytesPer10Ms / 10;
  EXPECT_GT(sizeBeforeStop + 8192, 2048 + bytesPerMs * (kFeedMs - c.delayMs - 50));

  std::vector<uint32_t> present = numbers;
  present.erase(std::unique(present.begin(), present.end()), present.end());
  RecordProperty("pictures", std::to_string(present.size()) + " of " + std::to_string(fed) + ", " +
                                 std::to_string(numbers.size()) + " written");
  RecordProperty("audio_ms", std::to_string(fileSound.size() / bytesPerMs));
  RecordProperty("bytes_before_stop", std::to_string(sizeBeforeStop));
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* audio : {"L16", "PCMU", "PCMA"}) {
    for (const uint8_t fps : {15, 25, 30}) {
      for (const uint32_t delayMs : {0, 40, 100, 300}) {
        for (const char* video : {"VP8", "I420"}) cases.push_back({audio, fps, delayMs, video});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Feeds, AviFeedTest, testing::ValuesIn(AllCases()), [](const auto& test) {
  const Case& c = test.param;
  return std::string(c.audio) + "_" + std::to_string(c.fps) + "fps_D" + std::to_string(c.delayMs) +
         "_" + c.video;
});

}  // namespace
}  // namespace kavrel::test
