// Our VP8 before an outside judge, and against its target rate.
#include <gtest/gtest.h>
#include <win32_control.h>

#include "platform/byte_io.h"
#include "support/command.h"
#include "support/files.h"
#include "video_coding/video_rig.h"

namespace kavrel::test {
namespace {

// Encodes the scene at two frame rates and target rates, checks the size and quality of the
// result, and has the external vpxdec decode the same stream to compare the pictures byte for
// byte. IvfFile wraps the sent frames in the container that vpxdec reads, and PsnrDb measures how
// far a decoded picture is from its scene.
Bytes IvfFile(const VideoCodec& codec, const std::vector<SentFrame>& frames) {
  Bytes file = {'D', 'K', 'I', 'F', 0, 0, 32, 0, 'V', 'P', '8', '0'};
  const auto add = [&](std::initializer_list<size_t> words) {
    file.resize(file.size() + 4 * words.size());
    ByteWriter writer{std::span(file).last(4 * words.size())};
    for (const size_t word : words) writer.U32Le(static_cast<uint32_t>(word));
  };
  // These 20 bytes complete the 32 that the header gives as its length. Width and height share the
  // first word, height in the upper half.
  add({codec.width | size_t{codec.height} << 16, 90000, 1, frames.size(), 0});
  for (const SentFrame& frame : frames) {
    add({frame.bytes.size(), frame.timestamp, 0});
    file.insert(file.end(), frame.bytes.begin(), frame.bytes.end());
  }
  return file;
}

double PsnrDb(const Bytes& a, const Bytes& b) {
  double error = 0;
  for (size_t i = 0; i < a.size(); ++i) error += (a[i] - b.at(i)) * (a[i] - b.at(i));
  // Covers all three planes together: an error of 1 in every byte gives 48.1 dB. Equal pictures
  // give infinity, which the minimum in the test passes over.
  return 10 * std::log10(255.0 * 255 * static_cast<double>(a.size()) / error);
}

TEST(VpxdecTest, DecodesOurStreamAlikeAndTheRateHoldsThroughAChangeOfFrameRate) {
  win32::SteppedClock clock;
  VideoRig rig;
  const VideoCodec codec = Settings(kVideoCodecVP8, 176, 144, 300);
  ASSERT_EQ(rig.module->RegisterSendCodec(&codec, 1, 0), kVideoOk);
  EXPECT_EQ(rig.module->RegisterReceiveCodec(&codec, 1), 0);
  EXPECT_EQ(rig.module->EnableFrameDropper(false), 0);

  int index = 0;
  for (const auto& [intervalMs, targetKbit] : {std::pair{kFrameMs, 300u}, {100u, 150u}}) {
    const size_t firstFrame = rig.sent.size();
    for (uint32_t ms = 0; ms < 10000; ms += intervalMs) {
      ASSERT_EQ(rig.module->AddVideoFrame(Scene(codec, index++)), kVideoOk);
      if (index > 1 && ms % 200 == 0) {
        EXPECT_EQ(rig.module->SetChannelParameters(targetKbit, 0, 50), 0);
      }
      clock.Advance(intervalMs);
    }
    double kbit = 0;
    for (const SentFrame& frame : std::span(rig.sent).subspan(firstFrame)) {
      kbit += static_cast<double>(frame.bytes.size()) * 8 / 1000;
    }
    RecordProperty("kbit/s for " + std::to_string(targetKbit), std::to_string(kbit / 10));
    EXPECT_NEAR(kbit / 10, targetKbit, 0.25 * targetKbit);
    // Scene stamps its frames 40 ms apart in both phases, so the 10 frames a second of the second
    // phase follow from the clock.
    EXPECT_EQ(rig.module->FrameRate(), static_cast<int>(1000 / intervalMs));
  }

  // The loop below pairs sent frame i with scene i, which holds only if no frame was dropped.
  ASSERT_EQ(std::ssize(rig.sent), index);
  Bytes ours;
  double worstDb = 100;
  for (int i = 0; i < index; ++i) {
    ASSERT_EQ(rig.module->DecodeFromStorage(rig.sent[i].Stored()), kVideoOk);
    const Bytes& picture = rig.pictures.at(rig.sent[i].timestamp).bytes;
    worstDb = std::min(worstDb, PsnrDb(BytesOf(Scene(codec, i).buffer), picture));
    ours.insert(ours.end(), picture.begin(), picture.end());
  }
  RecordProperty("worst PSNR", std::to_string(worstDb));
  EXPECT_GT(worstDb, 30);

  const TempDir dir;
  WriteFile(dir.Path("in.ivf"), IvfFile(codec, rig.sent));
  RunCommand("vpxdec --i420 -o " + dir.Path("out.yuv") + " " + dir.Path("in.ivf"));
  // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing both files, about 13 MB each.
  EXPECT_TRUE(ReadFile(dir.Path("out.yuv")) == ours);
}

}  // namespace
}  // namespace kavrel::test
