// WAV files from sox into the player, and from the recorder into sox.
#include <gtest/gtest.h>

#include <string>

#include "support/command.h"
#include "support/measures.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

constexpr double kToneHz = 1000;

class SoxTest : public testing::Test {
 protected:
  // Makes sox write headerless 16-bit little-endian samples to its output. Stereo comes back
  // interleaved.
  Samples DecodedBySox() const {
    const std::string raw = RunCommand("sox " + _path + " -t raw -e signed -b 16 -L -");
    return FromPcm(Bytes(raw.begin(), raw.end()));
  }

  TempDir _dir;
  const std::string _path = _dir.Path("tone.wav");
};

TEST_F(SoxTest, ItsFilesPlayAtTheRightPitchLevelAndLength) {
  // One player serves every combination, so each pass must leave it idle for the next start.
  const OwnedPlayer player(CreateFilePlayer(1, WavFormat));
  for (const std::string coding :
       {"-e signed -b 16", "-e unsigned -b 8", "-e a-law", "-e mu-law"}) {
    for (const int rateHz : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
      for (const int channels : {1, 2}) {
        // The two channels differ, so that mixing codes instead of samples would distort.
        const std::string command = "sox -D -n -r " + std::to_string(rateHz) + " " + coding + " " +
                                    _path + " synth 0.5 sine 1000 remix " +
                                    (channels == 1 ? "1v0.25" : "1v0.6 1v-0.1");
        SCOPED_TRACE(command);
        RunCommand(command);
        ASSERT_EQ(player->StartPlayingFile(_path.c_str(), false, 0, 1, 0), 0);
        // The player chooses its output rate, which need not be that of the file, so all measures
        // below use this one.
        const int playRateHz = player->Frequency();
        const Samples played = Play(*player, playRateHz);
        static_cast<void>(player->StopPlayingFile());  // The file has played to its end, which
                                                       // leaves the player idle.

        ASSERT_NEAR(played.size(), playRateHz / 2, playRateHz / 100);
        // Rates are cut to whole kilohertz: a file of 11025 Hz plays as if it had 11000, which
        // moves the tone to 1000 * 11000 / 11025 = 997.7 Hz.
        const double pitchHz = kToneHz * (rateHz / 1000 * 1000) / rateHz;
        // The middle three fifths leave out the start and the end of the tone.
        const auto steady = SampleView(played).subspan(played.size() / 5, played.size() * 3 / 5);
        EXPECT_GT(ToneSnrDb(steady, pitchHz, playRateHz), 28);
        // A quarter of full scale, 32768 / 4. Stereo gives the same, as the mean of 0.6 and -0.1
        // is 0.25.
        EXPECT_NEAR(ToneAmplitude(steady, pitchHz, playRateHz), 8192, 400);
        // Only here is nothing decoded, mixed or resampled on the way, so the samples must match
        // exactly.
        if (coding == "-e signed -b 16" && channels == 1 && playRateHz == rateHz) {
          EXPECT_EQ(played, DecodedBySox());
        }
      }
    }
  }
}

TEST_F(SoxTest, ReadsWhatWeRecord) {
  const OwnedRecorder recorder(CreateFileRecorder(1, WavFormat));
  // Half a second at 16000 Hz, with different levels so that swapped or lost channels show.
  const Samples stereo =
      Interleaved(Tone(kToneHz, 16000, 8000, 12000), Tone(kToneHz, 16000, 8000, 4000));
  for (const CodecInst& codec :
       {L16(8000), L16(16000), L16(32000, 2), Pcmu(), Pcma(), Pcmu(2), Pcma(2)}) {
    SCOPED_TRACE(testing::Message()
                 << codec.plname << " " << codec.plfreq << " x" << codec.channels);
    ASSERT_EQ(recorder->StartRecordingAudioFile(_path.c_str(), codec, 0), 0);
    ASSERT_TRUE(Record(*recorder, stereo, 16000, 2));
    ASSERT_EQ(recorder->StopRecording(), 0);

    EXPECT_EQ(std::stoi(RunCommand("sox --i -r " + _path)), codec.plfreq);
    // Samples per channel, so half the rate for half a second, whatever the number of channels.
    EXPECT_EQ(std::stoi(RunCommand("sox --i -s " + _path)), codec.plfreq / 2);
    const Samples decoded = DecodedBySox();
    for (int channel = 0; channel < codec.channels; ++channel) {
      const Samples samples = codec.channels == 1 ? decoded : ChannelOf(decoded, channel);
      const auto steady = SampleView(samples).subspan(400);
      EXPECT_GT(ToneSnrDb(steady, kToneHz, codec.plfreq), 30);
      // Mono holds the mean of both channels, (12000 + 4000) / 2 = 8000. In stereo, channel 0
      // keeps 12000 and channel 1 keeps 4000.
      EXPECT_NEAR(ToneAmplitude(steady, kToneHz, codec.plfreq),
                  codec.channels == 1 ? 8000 : 12000 - 8000 * channel, 300);
    }
  }
}

}  // namespace
}  // namespace kavrel::test
