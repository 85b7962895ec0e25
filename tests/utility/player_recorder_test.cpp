// The audio side of the file player and the file recorder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codecs/ilbc/ilbc.h"
#include "support/measures.h"
#include "support/speech.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;

TEST(FileFactories, KnowOnlyRealFormats) {
  // None of these numbers may yield an object; the factories answer with null, which callers have
  // to check.
  for (const int format : {0, 5, 6, 10}) {
    EXPECT_EQ(CreateFilePlayer(1, FileFormat{format}), nullptr);
    EXPECT_EQ(CreateFileRecorder(1, FileFormat{format}), nullptr);
  }
}

TEST(FilePlayerTest, PlaysRawPcmExactlyAndReportsTheEnd) {
  for (const auto& [format, rateHz] :
       {std::pair{Pcm8kHzFormat, 8000}, {Pcm16kHzFormat, 16000}, {Pcm32kHzFormat, 32000}}) {
    // The 7 extra samples leave the last block incomplete. At 8 kHz the ramp has 807 samples.
    const Samples ramp = Ramp(static_cast<size_t>(rateHz / 10 + 7));
    OneShotStream stream(ToPcm(ramp));
    FileEvents events;
    const OwnedPlayer player(CreateFilePlayer(1, format));
    player->RegisterModuleFileCallback(&events);
    EXPECT_EQ(player->Frequency(), -1);
    ASSERT_EQ(player->StartPlayingFile(stream, 20, 1, 50), 0);
    EXPECT_EQ(player->Frequency(), rateHz);
    // Playing starts 20 ms in, which is `rateHz / 50` samples. At 8 kHz 160 are skipped and 647
    // remain: eight full blocks and a last one whose length is 7.
    EXPECT_EQ(Play(*player, rateHz), Samples(ramp.begin() + rateHz / 50, ramp.end()));
    EXPECT_THAT(events.playedMs, ElementsAre(50));
    EXPECT_EQ(events.playEnds, 1);

    int16_t block[320];
    int32_t length = 0;
    // Once the end has been reported, a further read is an error and not a block of length 0.
    EXPECT_EQ(player->Get10msAudioFromFile(block, length, rateHz), -1);
  }
}

TEST(FilePlayerTest, ScalesWithSaturation) {
  // Exactly one block at 8 kHz. It is played twice below, so the stream has to start over between
  // the two calls.
  Samples samples(80);
  std::ranges::copy(Samples{20000, -20000, 101, -101}, samples.begin());
  MemoryStream stream(ToPcm(samples));
  const OwnedPlayer player(CreateFilePlayer(1, Pcm8kHzFormat));
  ASSERT_EQ(player->StartPlayingFile(stream, 0, 2, 0), 0);
  const auto firstFour = [&] {
    Samples block = Play(*player, 8000, 1);
    block.resize(4);
    return block;
  };
  // Doubling 20000 gives 40000, which must stop at 32767 instead of wrapping to a negative sample.
  EXPECT_THAT(firstFour(), ElementsAre(32767, -32768, 202, -202));
  EXPECT_EQ(player->SetAudioScaling(0.5F), 0);
  // A refused factor leaves the earlier one in force: the next block is still halved, and 50.5 is
  // cut towards zero to 50.
  EXPECT_EQ(player->SetAudioScaling(2.5F), -1);
  EXPECT_THAT(firstFour(), ElementsAre(10000, -10000, 50, -50));
}

TEST(FilePlayerTest, AnUnreachableRateGivesSilence) {
  OneShotStream stream(WavFile(ToPcm(Samples(880, 1000)), 44100));
  const OwnedPlayer player(CreateFilePlayer(1, WavFormat));
  ASSERT_EQ(player->StartPlayingFile(stream, 0, 1, 0), 0);
  EXPECT_EQ(player->Frequency(), 32000);
  // The file's samples are all 1000, so zeros cannot come from it. The player still delivers two
  // blocks of the full length for 48 kHz, 480 samples each, and reports no error.
  EXPECT_EQ(Play(*player, 48000), Samples(960, 0));
}

TEST(FilePlayerTest, ACodecWithoutADecoderStopsThePlayer) {
  OneShotStream stream({7, 1, 0, 0});
  // The sampling rate is 0, which no decoder can be set up for. The start has to fail and leave
  // the player idle.
  const CodecInst codec = Codec("PCMU", 0, 0, 160, 64000);
  const OwnedPlayer player(CreateFilePlayer(1, PreEncodedFormat));
  EXPECT_EQ(player->StartPlayingFile(stream, 0, 1, 0, 0, &codec), -1);
  EXPECT_FALSE(player->IsPlayingFile());
}

struct CodedFile {
  FileFormat format;
  CodecInst codec;
  // The bound follows the loss of the codec: 60 dB for L16, 30 for the two G.711 laws and 20 for
  // G.722.
  double minSnrDb;
};

class CodedFileTest : public testing::TestWithParam<CodedFile> {};

// One recorder and one player handle both files. The second file must equal the first byte for
// byte, so no coder state or unsent sound may pass from one recording to the next.
TEST_P(CodedFileTest, SpeechSurvivesInTwoFilesInARow) {
  const CodedFile& c = GetParam();
  const int rateHz = c.codec.plfreq;
  const auto msToSamples = [rateHz](size_t ms) { return ms * static_cast<size_t>(rateHz) / 1000; };
  // For a codec with packets of 20 ms, 1.81 seconds are 90 packets and half of another. That half
  // would turn up at the front of the second file if it were not dropped.
  const Samples speech = Speech(rateHz, 1.81);  // leaves 10 ms in the encoder
  const OwnedRecorder recorder(CreateFileRecorder(1, c.format));
  const OwnedPlayer player(CreateFilePlayer(2, c.format));

  Bytes first;
  for (int file = 0; file < 2; ++file) {
    MemoryStream out;
    ASSERT_EQ(recorder->StartRecordingAudioFile(out, c.codec, 0), 0);
    ASSERT_TRUE(Record(*recorder, speech, rateHz));
    ASSERT_EQ(recorder->StopRecording(), 0);
    if (file == 0) first = out.bytes;
    EXPECT_TRUE(out.bytes == first) << "the first file left something behind";

    OneShotStream in(out.bytes);
    ASSERT_EQ(player->StartPlayingFile(in, 0, 1, 0, 0, &c.codec), 0);
    const Samples played = Play(*player, rateHz);
    static_cast<void>(
        player
            ->StopPlayingFile());  // The file has played to its end, which leaves the player idle.
    EXPECT_NEAR(played.size(), speech.size(), msToSamples(50));
    // Only the first 1700 ms are judged, since the end may be cut or padded. A playout that is 50
    // ms short still holds 1760 ms.
    EXPECT_GT(AlignedSnrDb(SampleView(speech).first(msToSamples(1700)), played, msToSamples(100)),
              c.minSnrDb);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodedFileTest,
    testing::Values(CodedFile{WavFormat, Pcmu(), 30}, CodedFile{WavFormat, Pcma(), 30},
                    CodedFile{PreEncodedFormat, Pcmu(), 30},
                    CodedFile{PreEncodedFormat, Codec("L16", 105, 16000, 320, 256000), 60},
                    CodedFile{PreEncodedFormat, Codec("G722", 9, 16000, 320, 64000), 20}));

// xUNO shifts the phase, so its files are judged by their length and level.
TEST(XunoFileTest, PlaysAsLongAsItWasRecorded) {
  // The packets last 30 or 60 ms: 480 samples at 16 kHz and 960 at 32 kHz are 30 ms, 960 at 16 kHz
  // are 60.
  for (const CodecInst& codec :
       {Codec("XUNO", 103, 16000, 480, 32000), Codec("XUNO", 103, 16000, 960, 32000),
        Codec("XUNO", 103, 16000, 480, -1), Codec("XUNO", 103, 16000, 960, -1),
        Codec("XUNO", 104, 32000, 960, 56000), Codec("XUNO", 104, 32000, 960, -1)}) {
    SCOPED_TRACE(testing::Message() << codec.plfreq << " " << codec.pacsize << " " << codec.rate);
    // 1.8 seconds divide evenly into packets of either length, 60 or 30 of them, so no part of a
    // packet is left at the stop.
    const Samples speech = Speech(codec.plfreq, 1.8);
    const OwnedRecorder recorder(CreateFileRecorder(1, PreEncodedFormat));
    MemoryStream out;
    ASSERT_EQ(recorder->StartRecordingAudioFile(out, codec, 0), 0);
    ASSERT_TRUE(Record(*recorder, speech, codec.plfreq));
    EXPECT_EQ(recorder->StopRecording(), 0);

    const OwnedPlayer player(CreateFilePlayer(2, PreEncodedFormat));
    OneShotStream in(out.bytes);
    ASSERT_EQ(player->StartPlayingFile(in, 0, 1, 0, 0, &codec), 0);
    const Samples played = Play(*player, codec.plfreq);
    // Two packets of slack, so 120 ms for the longest ones.
    EXPECT_NEAR(played.size(), speech.size(), 2 * codec.pacsize);
    EXPECT_NEAR(Rms(played) / Rms(speech), 1, 0.2);
  }
}

/// What the codec alone makes of `speech`: its frames, and their sound.
std::pair<Bytes, Samples> ThroughIlbc(SampleView speech, int16_t frameMs) {
  IlbcEncoderInst* encoder = nullptr;
  IlbcDecoderInst* decoder = nullptr;
  EXPECT_EQ(KavrelIlbc_CreateEncoder(&encoder), 0);
  EXPECT_EQ(KavrelIlbc_CreateDecoder(&decoder), 0);
  // The create functions hand out raw pointers; from here on the owners free both coders,
  // whichever way the function is left.
  const Owned<IlbcEncoderInst, &KavrelIlbc_FreeEncoder> ownedEncoder(encoder);
  const Owned<IlbcDecoderInst, &KavrelIlbc_FreeDecoder> ownedDecoder(decoder);
  EXPECT_EQ(KavrelIlbc_EncoderInit(encoder, frameMs), 0);
  EXPECT_EQ(KavrelIlbc_DecoderInit(decoder, frameMs), 0);

  Bytes frames;
  // The decoder writes straight into this buffer at the offset of the frame it came from. `speech`
  // must therefore be a whole number of frames: 14400 samples are 90 frames of 20 ms or 60 of 30
  // ms.
  Samples sound(speech.size());
  // iLBC runs at 8 kHz, 8 samples a millisecond, so a frame has 160 or 240 samples.
  const auto frameLength = static_cast<int16_t>(8 * frameMs);
  for (size_t i = 0; i < speech.size(); i += frameLength) {
    // Room for the larger frame: iLBC makes 38 bytes from 20 ms and 50 bytes from 30 ms.
    uint8_t frame[50];
    int16_t speechType = 0;
    const int16_t bytes = KavrelIlbc_Encode(encoder, &speech[i], frameLength, frame);
    EXPECT_EQ(KavrelIlbc_Decode(decoder, frame, bytes, &sound[i], &speechType), frameLength);
    frames.insert(frames.end(), frame, frame + bytes);
  }
  return {frames, sound};
}

// iLBC does not keep the waveform, so the files are held against the codec itself.
TEST(IlbcFileTest, HoldsAndPlaysExactlyWhatTheCodecMakes) {
  const Samples speech = Speech(8000, 1.8);
  const OwnedRecorder recorder(CreateFileRecorder(1, CompressedFormat));
  const OwnedPlayer player(CreateFilePlayer(2, CompressedFormat));
  // Going to 30 ms and back to 20 shows that the recorder and the player take up the new frame
  // length with every file.
  for (const int16_t frameMs : {20, 30, 20}) {
    SCOPED_TRACE(frameMs);
    const auto [frames, sound] = ThroughIlbc(speech, frameMs);
    MemoryStream out;
    ASSERT_EQ(recorder->StartRecordingAudioFile(out, Ilbc(frameMs), 0), 0);
    ASSERT_TRUE(Record(*recorder, speech, 8000));
    EXPECT_EQ(recorder->StopRecording(), 0);
    // The first 9 bytes are the header that names the frame length. The bare frames follow it.
    EXPECT_TRUE(Bytes(out.bytes.begin() + 9, out.bytes.end()) == frames);

    OneShotStream in(out.bytes);
    // No codec is passed here, so the player has to learn the frame length from the file itself.
    ASSERT_EQ(player->StartPlayingFile(in, 0, 1, 0), 0);
    const Samples played = Play(*player, 8000);
    static_cast<void>(
        player
            ->StopPlayingFile());  // The file has played to its end, which leaves the player idle.
    // The first frame is read when its time is over; the jitter buffer holds 5 samples back.
    const size_t delay = 8 * static_cast<size_t>(frameMs - 10) + 5;
    // The delay is 85 samples for frames of 20 ms and 165 for 30 ms. Without this check a short
    // playout would put the `subspan` below out of bounds.
    ASSERT_GE(played.size(), delay + sound.size());
    EXPECT_TRUE(std::ranges::equal(SampleView(played).subspan(delay, sound.size()), sound))
        << AlignedSnrDb(sound, played, 800) << " dB at a delay of "
        << BestDelay(sound, played, 800);
  }
}

class FileRecorderTest : public testing::Test {
 protected:
  // `out` is a local that the recorder writes to, so the recording has to be stopped before the
  // function returns.
  Bytes Recorded(const CodecInst& codec, SampleView signal, int rateHz, uint8_t channels) {
    MemoryStream out;
    EXPECT_EQ(_recorder->StartRecordingAudioFile(out, codec, 0), 0);
    EXPECT_TRUE(Record(*_recorder, signal, rateHz, channels));
    EXPECT_EQ(_recorder->StopRecording(), 0);
    return out.bytes;
  }

  const OwnedRecorder _recorder{CreateFileRecorder(1, WavFormat)};
};

TEST_F(FileRecorderTest, ConvertsToTheChannelsOfTheFile) {
  const Samples ramp = Ramp(320);
  Samples mean = ramp;
  // The expected mix is the mean of both channels with a half rounded up: 1 and 100 give 102 / 2 =
  // 51.
  for (int16_t& sample : mean) sample = static_cast<int16_t>((sample + 100 + 1) / 2);
  const Samples stereo = Interleaved(ramp, Samples(320, 100));
  EXPECT_EQ(Recorded(L16(16000), stereo, 16000, 2), WavFile(ToPcm(mean), 16000));
  EXPECT_EQ(Recorded(L16(16000, 2), stereo, 16000, 2), WavFile(ToPcm(stereo), 16000, 2));
  // A mono signal goes unchanged into both channels of a stereo file.
  EXPECT_EQ(Recorded(L16(16000, 2), ramp, 16000, 1),
            WavFile(ToPcm(Interleaved(ramp, ramp)), 16000, 2));
}

TEST_F(FileRecorderTest, RefusalsLeaveTheRecordingAlone) {
  MemoryStream out;
  MemoryStream other;
  const Samples ramp = Ramp(480);
  EXPECT_FALSE(Record(*_recorder, ramp, 16000));
  ASSERT_EQ(_recorder->StartRecordingAudioFile(out, L16(16000), 0), 0);
  EXPECT_EQ(_recorder->StartRecordingAudioFile(other, Pcmu(), 0), -1);
  // The ramp's 480 samples are enough for one frame of 441, so a frame really is offered. With
  // fewer, `Record` would return true without having tried anything.
  EXPECT_FALSE(Record(*_recorder, ramp, 44100)) << "no resampler for this ratio";
  EXPECT_TRUE(Record(*_recorder, ramp, 16000));
  EXPECT_EQ(_recorder->StopRecording(), 0);
  // Only the three accepted frames are in the file: neither the refused start nor the refused
  // frame left a trace.
  EXPECT_EQ(out.bytes, WavFile(ToPcm(ramp), 16000));

  EXPECT_EQ(_recorder->StartRecordingAudioFile(other, Codec("PCMU", 0, 8000, 7, 64000), 0), -1);
  EXPECT_FALSE(_recorder->IsRecording());
  CodecInst codec;
  // After a failed start there is no codec to report.
  EXPECT_EQ(_recorder->codec_info(codec), -1);
}

}  // namespace
}  // namespace kavrel::test
