// AVI files that GStreamer writes, played by our player and judged against GStreamer's source and
// vpxdec.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/measures.h"
#include "support/trace_capture.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

constexpr int kPictures = 25;  // one second
constexpr int kRateHz = 8000;

/// True when `check`, a shell command, succeeds.
bool Succeeds(const std::string& check) {
  try {
    RunCommand(check + " >/dev/null 2>&1");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

/// What this host lacks of the tools that a clip needs; empty when it has them all.
std::string Missing(bool vp8, bool muLaw) {
  if (!Succeeds("command -v gst-launch-1.0 && command -v gst-inspect-1.0")) return "gst-launch-1.0";
  std::vector<std::string> elements = {"videotestsrc", "audiotestsrc", "tee",
                                       "queue",        "avimux",       "filesink"};
  if (vp8) elements.insert(elements.end(), {"vp8enc", "webmmux"});
  if (muLaw) elements.emplace_back("mulawenc");
  for (const std::string& element : elements) {
    if (!Succeeds("gst-inspect-1.0 " + element)) return "GStreamer's " + element;
  }
  if (vp8 && !Succeeds("command -v vpxdec")) return "vpxdec";
  return {};
}

struct Clip {
  const char* name;
  bool vp8;
  bool muLaw;
  int width = 176;
  int height = 144;
};

/// GStreamer pads each row of each I420 plane to 4 bytes, in its buffers and in the AVI files that
/// it writes.
Bytes WithoutRowPadding(const Bytes& pictures, int width, int height) {
  const auto padded = [](int bytes) { return static_cast<size_t>((bytes + 3) / 4 * 4); };
  const struct {
    int width, height;
  } planes[] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
  Bytes packed;
  for (auto row = pictures.begin(); row != pictures.end();) {
    for (const auto& plane : planes) {
      for (int y = 0; y < plane.height; ++y, row += padded(plane.width))
        packed.insert(packed.end(), row, row + plane.width);
    }
  }
  return packed;
}

class GstreamerAviTest : public testing::TestWithParam<Clip> {
 protected:
  /// Writes the clip with avimux, and beside it what went in: the pictures (I420) or the same VP8
  /// frames in WebM, and the sound before its coding.
  void Write(const Clip& clip) {
    const std::string pictures =
        std::string("videotestsrc num-buffers=") + std::to_string(kPictures) +
        " pattern=ball ! video/x-raw,format=I420,width=" + std::to_string(clip.width) +
        ",height=" + std::to_string(clip.height) + ",framerate=25/1 ! ";
    const std::string sound =
        "audiotestsrc num-buffers=100 samplesperbuffer=80 freq=440 ! "
        "audio/x-raw,format=S16LE,rate=" +
        std::to_string(kRateHz) + ",channels=1 ! tee name=a ";
    const std::string video =
        clip.vp8 ? "vp8enc ! tee name=v v. ! queue ! webmmux ! filesink "
                   "location=" +
                       _dir.Path("source.webm")
                 : "tee name=v v. ! queue ! filesink location=" + _dir.Path("source.yuv");
    RunCommand("gst-launch-1.0 -q " + pictures + video + " v. ! queue ! avimux name=m ! " +
               "filesink location=" + _path + " " + sound +
               "a. ! queue ! filesink location=" + _dir.Path("source.pcm") + " a. ! queue ! " +
               (clip.muLaw ? "mulawenc ! " : "") + "m.");
  }

  Bytes SourcePictures(const Clip& clip) {
    if (!clip.vp8)
      return WithoutRowPadding(ReadFile(_dir.Path("source.yuv")), clip.width, clip.height);
    RunCommand("vpxdec --i420 -o " + _dir.Path("vpxdec.yuv") + " " + _dir.Path("source.webm"));
    return ReadFile(_dir.Path("vpxdec.yuv"));
  }

  TempDir _dir;
  const std::string _path = _dir.Path("gstreamer.avi");
  const OwnedPlayer _player{CreateFilePlayer(1, AviFormat)};
};

TEST_P(GstreamerAviTest, Plays) {
  const Clip& clip = GetParam();
  const std::string missing = Missing(clip.vp8, clip.muLaw);
  if (!missing.empty()) GTEST_SKIP() << "this host has no " << missing;
  Write(clip);

  VideoCodec video;
  ASSERT_EQ(_player->StartPlayingVideoFile(_path.c_str(), false, false), 0);
  ASSERT_EQ(_player->VideoCodecInst(video), 0);
  EXPECT_EQ(video.width, clip.width);
  EXPECT_EQ(video.height, clip.height);
  EXPECT_EQ(video.maxFrameRate, 25);
  const Samples sound = Play(*_player, kRateHz);
  const Samples source = FromPcm(ReadFile(_dir.Path("source.pcm")));
  if (clip.muLaw) {
    // The decoder may conceal one block at the start.
    ASSERT_NEAR(sound.size(), source.size(), kRateHz / 100.0);
    EXPECT_GT(ToneSnrDb(SampleView(sound).subspan(400, sound.size() - 800), 440, kRateHz), 30);
  } else {
    EXPECT_TRUE(sound == source);
  }

  const Bytes pictures = PlayedPictures(*_player, _path);
  EXPECT_EQ(pictures.size(), size_t{kPictures} * I420Length(clip.width, clip.height));
  EXPECT_TRUE(pictures == SourcePictures(clip));
}

INSTANTIATE_TEST_SUITE_P(Clips, GstreamerAviTest,
                         testing::Values(Clip{"I420AndL16", false, false},
                                         Clip{"Vp8AndMuLaw", true, true},
                                         Clip{"PaddedI420AndL16", false, false, 178, 146}),
                         [](const auto& test) { return std::string(test.param.name); });

// The player reads at most 7680 bytes of sound at a time, and a chunk that does not fit ends the
// file there. GStreamer writes each buffer of its source as one chunk.
TEST(GstreamerAviSoundTest, EndsAtAChunkLargerThanARead) {
  struct Case {
    int rateHz;
    int samplesPerChunk;
    bool muLaw;
    const char* chunkBytes;
  };
  for (const auto& [rateHz, samplesPerChunk, muLaw, chunkBytes] :
       {Case{16000, 4000, false, "8000"}, Case{16000, 16000, false, "32000"},
        Case{8000, 8000, true, "8000"}}) {
    const std::string missing = Missing(false, muLaw);
    if (!missing.empty()) GTEST_SKIP() << "this host has no " << missing;
    const TempDir dir;
    const std::string path = dir.Path("sound.avi");
    RunCommand(
        "gst-launch-1.0 -q videotestsrc num-buffers=50 ! "
        "video/x-raw,format=I420,width=176,height=144,framerate=25/1 ! avimux name=m ! "
        "filesink location=" +
        path + " audiotestsrc num-buffers=2 samplesperbuffer=" + std::to_string(samplesPerChunk) +
        " ! audio/x-raw,format=S16LE,rate=" + std::to_string(rateHz) + ",channels=1 ! " +
        (muLaw ? "mulawenc ! " : "") + "m.");

    const TraceCapture trace;
    const OwnedPlayer player{CreateFilePlayer(1, AviFormat)};
    ASSERT_EQ(player->StartPlayingVideoFile(path.c_str(), false, false), 0) << chunkBytes;
    // The G.711 decoder conceals the first block, which is the decoder's, not the file's.
    const Samples sound = Play(*player, rateHz);
    EXPECT_LE(sound.size(), muLaw ? size_t{80} : 0) << chunkBytes;
    EXPECT_TRUE(std::ranges::all_of(sound, [](int16_t sample) { return sample == 0; }))
        << chunkBytes;
    EXPECT_FALSE(player->IsPlayingFile()) << chunkBytes;
    EXPECT_THAT(trace.WaitFor(std::string("chunk of ") + chunkBytes + " bytes"),
                testing::AllOf(testing::StartsWith("WARNING"),
                               testing::HasSubstr(std::string("a \"01wb\" chunk of ") + chunkBytes +
                                                  " bytes is larger than the 7680 bytes read at a "
                                                  "time; playout ends there")));
  }
}

}  // namespace
}  // namespace kavrel::test
