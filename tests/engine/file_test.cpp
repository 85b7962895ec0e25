// Playing, recording and converting files, and the call report.
#include <gmock/gmock.h>

#include <deque>
#include <string>
#include <thread>

#include "looped_engine.h"
#include "support/files.h"
#include "support/measures.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

using testing::Each;

class FileTest : public LoopedEngineTest {
 protected:
  // The callers keep bare pointers, and a deque does not move its elements when it grows at the
  // end, so each pointer stays valid as long as the fixture. In a vector, short strings would move
  // together with their characters.
  const char* Path(const char* name) { return _paths.emplace_back(_directory.Path(name)).c_str(); }

  const char* PcmFile(const char* name, SampleView samples) {
    WriteFile(Path(name), ToPcm(samples));
    return Path(name);
  }

  std::string Report() {
    EXPECT_EQ(report.WriteReportToFile(Path("report.txt")), 0);
    std::string text = ReadTextFile(Path("report.txt"));
    // The expected texts have bare line feeds, so the comparison must not depend on the line ends
    // of the report.
    std::erase(text, '\r');
    return text;
  }

  /// The audio of the L16 packets that were sent.
  Samples SentAudio() const {
    Samples audio;
    for (const RtpPacket& packet : sent) {
      const Bytes payload = packet.Payload();
      for (size_t i = 0; i < payload.size(); i += 2) {
        // L16 is in network byte order: 0x12 0x34 gives 0x1234, and 0xff 0xfe gives 0xfffe, which
        // the cast turns into -2.
        audio.push_back(static_cast<int16_t>(payload[i] << 8 | payload[i + 1]));
      }
    }
    return audio;
  }

  // One second of speech against half a second of tone: the tests rely on two calls of Talk(tone)
  // lasting exactly as long as this file.
  const Samples speech = Speech(kRateHz, 1);
  const Samples tone = Tone(1000, kRateHz, kRateHz / 2, 8000);

 private:
  const TempDir _directory;
  std::deque<std::string> _paths;
};

TEST_F(FileTest, AFileReplacesTheMicrophoneAndHandsBackWithoutLosingABlock) {
  const int channel = StartCall();
  for (const int target : {channel, kAllChannels}) {
    sent.clear();
    ASSERT_EQ(file.StartPlayingFileAsMicrophone(target, PcmFile("in.pcm", speech)), 0);
    // A second start on a busy target returns 0 and only leaves its code in LastError(), so both
    // are checked.
    EXPECT_EQ(file.StartPlayingFileAsMicrophone(target, Path("in.pcm")), 0);
    EXPECT_EQ(base.LastError(), ORV_ALREADY_PLAYING);
    Talk(tone);
    EXPECT_EQ(file.IsPlayingFileAsMicrophone(target), 1);
    Talk(tone);
    // The first two calls use up the file; this one carries the microphone again.
    Talk(tone);
    EXPECT_EQ(file.IsPlayingFileAsMicrophone(target), 0);

    const Samples audio = SentAudio();
    // All three half-seconds must have been sent, the first two as the very samples of the file. A
    // block dropped or repeated at the hand-over would change the size or shift the comparison.
    ASSERT_EQ(audio.size(), 3 * tone.size());
    EXPECT_EQ(Samples(audio.begin(), audio.begin() + kRateHz), speech);
    EXPECT_NEAR(ToneAmplitude(SampleView(audio).subspan(kRateHz), 1000, kRateHz), 8000, 400);
  }
}

TEST_F(FileTest, AMixedFileJoinsTheMicrophoneAndOnlyTheChannelsMuteSilencesIt) {
  const int channel = StartCall();
  const char* const name = PcmFile("in.pcm", Tone(2000, kRateHz, 1600, 4000));
  ASSERT_EQ(file.StartPlayingFileAsMicrophone(kAllChannels, name, /*loop=*/true, /*mix=*/true), 0);
  ASSERT_EQ(file.ScaleFileAsMicrophonePlayout(kAllChannels, 0.5F), 0);
  // The refused factor must leave the earlier one in force: 4000 * 0.5 gives the 2000 expected
  // below.
  EXPECT_EQ(ErrorOf(file.ScaleFileAsMicrophonePlayout(kAllChannels, 2.5F)), ORV_FILE_SETTING_ERROR);
  Talk(tone);
  EXPECT_NEAR(ToneAmplitude(Tail(SentAudio()), 1000, kRateHz), 8000, 400);
  EXPECT_NEAR(ToneAmplitude(Tail(SentAudio()), 2000, kRateHz), 2000, 50);

  // Muting all channels silences the microphone before the file is mixed in, so the 2000 Hz tone
  // remains alone. The mute of the single channel acts on the finished mix and leaves nothing.
  ASSERT_EQ(volume.SetInputMute(kAllChannels, true), 0);
  Talk(tone);
  EXPECT_GT(ToneSnrDb(Tail(SentAudio()), 2000, kRateHz), 40);
  ASSERT_EQ(volume.SetInputMute(channel, true), 0);
  Talk(tone);
  EXPECT_THAT(Tail(SentAudio()), Each(0));
}

TEST_F(FileTest, ALocalFileIsHeardAtItsOwnRateAndRecorded) {
  const int channel = AddChannel();
  ASSERT_EQ(base.StartPlayout(channel), 0);
  WriteWav(Path("wide.wav"), {48000, 1, Tone(6000, 48000, 48000, 8000)});
  ASSERT_EQ(file.StartPlayingFileLocally(channel, Path("wide.wav"), false, WavFormat), 0);
  EXPECT_EQ(ErrorOf(file.StartPlayingFileLocally(channel, Path("wide.wav"))), ORV_ALREADY_PLAYING);
  const CodecInst wav = Codec("L16", 16000);
  ASSERT_EQ(file.StartRecordingPlayout(channel, Path("channel.wav"), &wav), 0);
  ASSERT_EQ(file.StartRecordingPlayout(kAllChannels, Path("mix.pcm")), 0);

  // Played at 16 kHz without conversion, the samples of the 48 kHz file would sound at 2000 Hz
  // instead of 6000.
  EXPECT_NEAR(ToneAmplitude(Tail(Listen(500)), 6000, kRateHz), 8000, 800);
  int positionMs = 0;
  ASSERT_EQ(file.GetPlaybackPosition(channel, positionMs), 0);
  EXPECT_EQ(positionMs, 500);

  ASSERT_EQ(file.StopRecordingPlayout(channel), 0);
  ASSERT_EQ(file.StopRecordingPlayout(kAllChannels), 0);
  EXPECT_EQ(file.StopRecordingPlayout(channel), -1);
  for (const Samples& recorded :
       {ReadWav(Path("channel.wav")).samples, FromPcm(ReadFile(Path("mix.pcm")))}) {
    // Both recordings ran for the same 500 ms, which are 8000 samples at 16 kHz, whatever the
    // container.
    ASSERT_EQ(recorded.size(), 8000U);
    EXPECT_NEAR(ToneAmplitude(Tail(recorded), 6000, kRateHz), 8000, 800);
  }
  ASSERT_EQ(file.StopPlayingFileLocally(channel), 0);
  EXPECT_THAT(Tail(Listen(200)), Each(0));
}

TEST_F(FileTest, ARecordingEndsWhenItsDiskIsFullAndAnotherCanStart) {
  StartCall();
  MemoryStream full;
  // 100 ms of recording take 3200 bytes, so a write fails on the way. The second start comes with
  // no stop before it and relies on the first recording having ended by itself.
  full.capacity = 1000;
  ASSERT_EQ(file.StartRecordingMicrophone(&full), 0);
  Listen(100);
  MemoryStream roomy;
  ASSERT_EQ(file.StartRecordingMicrophone(&roomy), 0);
  Listen(100);
  EXPECT_EQ(file.StopRecordingMicrophone(), 0);
  EXPECT_EQ(roomy.bytes.size(), 3200U);
}

TEST_F(FileTest, OfTwoSimultaneousStopsOneSucceeds) {
  const int channel = AddChannel();
  // A single round would seldom make the two threads collide, hence the many repetitions with
  // fresh streams.
  for (int round = 0; round < 100; ++round) {
    MemoryStream in(ToPcm(tone));
    MemoryStream out;
    ASSERT_EQ(file.StartPlayingFileLocally(channel, &in), 0);
    ASSERT_EQ(file.StartRecordingPlayout(channel, &out), 0);
    const auto stop = [&] {
      return file.StopPlayingFileLocally(channel) + file.StopRecordingPlayout(channel);
    };
    int theirs = 0;
    std::thread other([&] { theirs = stop(); });
    const int ours = stop();
    // Only after the join may theirs be read, and only then are both threads done with the
    // streams, which die with the round.
    other.join();
    ASSERT_EQ(ours + theirs, -1);
  }
}

TEST_F(FileTest, PcmSurvivesTheTripThroughWavExceptForAShortEnd) {
  // Conversions have to work without an initialised engine.
  base.Terminate();
  Samples longer = speech;
  // The 100 extra samples do not fill a block of 10 ms, which has 160 at 16 kHz, so the conversion
  // drops them and the result equals speech alone.
  longer.resize(speech.size() + 100, 1);
  ASSERT_EQ(file.ConvertPCMToWAV(PcmFile("in.pcm", longer), Path("out.wav")), 0);
  const Wav wav = ReadWav(Path("out.wav"));
  EXPECT_EQ(wav.rateHz, kRateHz);
  EXPECT_EQ(wav.samples, speech);
  int durationMs = 0;
  ASSERT_EQ(file.GetFileDuration(Path("out.wav"), durationMs, WavFormat), 0);
  EXPECT_EQ(durationMs, 1000);

  MemoryStream in(ReadFile(Path("out.wav")));
  MemoryStream out;
  ASSERT_EQ(file.ConvertWAVToPCM(&in, &out), 0);
  EXPECT_EQ(FromPcm(out.bytes), speech);
}

TEST_F(FileTest, SpeechSurvivesTheTripThroughTheCompressedFormat) {
  const Samples sentences = Speech(kRateHz, 3);
  const CodecInst ilbc = Codec("ILBC", 8000);
  ASSERT_EQ(file.ConvertPCMToCompressed(PcmFile("in.pcm", sentences), Path("out.lbc"), &ilbc), 0);
  MemoryStream in(ReadFile(Path("out.lbc")));
  // Three seconds hold 100 frames of 30 ms, so the file has 9 + 5000 bytes.
  EXPECT_EQ(in.bytes.size(), 9 + 100 * 50U) << "a header line, and 50 bytes for every 30 ms";

  MemoryStream out;
  ASSERT_EQ(file.ConvertCompressedToPCM(&in, &out), 0);
  const Samples restored = FromPcm(out.bytes);
  // The player reads a frame with every third block: it waits two for the first frame, and three
  // more to find that there is none after the last.
  EXPECT_EQ(restored.size(), sentences.size() + 5 * kBlock);
  // The codec runs at 8 kHz and cannot keep anything above 4 kHz, so only the telephone band is
  // compared.
  EXPECT_NEAR(BandLevelDb(restored, 300, 3400, kRateHz), BandLevelDb(sentences, 300, 3400, kRateHz),
              2);
  EXPECT_GT(AlignedSnrDb(sentences, restored, 10 * kBlock), 1);
}

TEST_F(FileTest, AConversionStopsAtItsFirstFailedWrite) {
  MemoryStream in(ToPcm(speech));
  MemoryStream out;
  out.capacity = 1000;
  EXPECT_EQ(file.ConvertPCMToWAV(&in, &out), -1);
  // The input has two bytes for each sample of a whole second. A conversion that ignored the
  // failed write would read on to its end, far beyond this bound.
  EXPECT_LT(in.position, 2000U);
  EXPECT_EQ(file.ConvertPCMToWAV(&in, nullptr), -1);
}

constexpr const char* kReportHead = R"(Kavrel Orvane Call Report
==============================

Network Packet Round Trip Time (RTT)
------------------------------------

)";

TEST_F(FileTest, TheCallReportLabelsChannelsByPosition) {
  for (int i = 0; i < 3; ++i) AddChannel();
  // Channels 0 and 2 remain, and the report must call them 0 and 1. Nothing was measured, so -1
  // and -100 stand for missing values.
  ASSERT_EQ(base.DeleteChannel(1), 0);
  const std::string noTrip = "  min:   -1 [ms]\n  max:   -1 [ms]\n  avg:   -1 [ms]\n";
  const std::string noCounts = "  #dead :     0\n  #alive:     0\n";
  const std::string noLevel = "  min: -100 [dBm0]\n  max: -100 [dBm0]\n  avg: -100 [dBm0]\n";
  const std::string noLevels = "Transmitting side:\n" + noLevel + "\nReceiving side:\n" + noLevel;
  const std::string noEcho = "  min: -100 [dB]\n  max: -100 [dB]\n  avg: -100 [dB]\n";
  std::string expected = kReportHead;
  expected += "channel 0:\n" + noTrip + "channel 1:\n" + noTrip;
  expected += "\nDead-or-Alive Connection Detections\n------------------------------------\n\n";
  expected += "channel 0:\n" + noCounts + "channel 1:\n" + noCounts;
  expected += "\nLong-term Speech Levels\n-----------------------\n\n" + noLevels;
  expected += "\nLong-term Noise Levels\n----------------------\n\n" + noLevels;
  expected += "\nEcho Metrics\n------------\n\nerl:\n" + noEcho + "\nerle:\n" + noEcho;
  // The last two echo sections follow without a blank line between them, unlike the first two; the
  // comparison is exact, so the spacing matters.
  expected += "rerl:\n" + noEcho + "a_nlp:\n" + noEcho + "\n<END>";
  EXPECT_EQ(Report(), expected);

  ASSERT_EQ(base.DeleteChannel(0), 0);
  ASSERT_EQ(base.DeleteChannel(2), 0);
  // With no channel left, the report ends after its first heading, without even the closing mark.
  EXPECT_EQ(Report(), kReportHead);
}

}  // namespace
}  // namespace kavrel::test
