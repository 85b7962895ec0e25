// The audio formats, through the media file module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "media_file/media_fixtures.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Drives a MediaFile through its audio calls, on files and on memory streams, and checks which
// blocks come out, which bytes are written and which starts are refused. A test usually builds its
// input byte by byte, starts playout or recording, moves frames through ReadFrames or WriteAudio,
// and compares the result with the callbacks. One module serves a whole test, so a playout runs
// out or is stopped before the next one starts. A looping playout needs the explicit stop, while
// one that has run out answers StopPlaying with -1.
class AudioFileTest : public testing::Test {
 protected:
  AudioFileTest() { _file->SetModuleFileCallback(&_events); }

  std::string Save(const Bytes& bytes) {
    WriteFile(_path, bytes);
    return _path;
  }

  /// Where each 10 ms block of an 8 kHz ramp begins, in ms.
  std::vector<int> BlockTimes(size_t limit = 1000) {
    std::vector<int> times;
    // Eight samples make a millisecond at 8 kHz, so a block whose first sample is 160 began at 160
    // / 8 = 20 ms.
    for (const Bytes& frame : ReadFrames(*_file, limit)) times.push_back(FromPcm(frame)[0] / 8);
    return times;
  }

  // A helper that returns a value cannot use ASSERT, so a failed call is reported here and the
  // caller still gets a number to compare.
  uint32_t RecordedMs() const {
    uint32_t ms = 0;
    EXPECT_EQ(_file->RecordDurationMs(ms), 0);
    return ms;
  }

  const CodecInst _pcm = L16(8000);
  TempDir _dir;
  // The name is not pure ASCII, so opening by path is tested with such a name as well.
  const std::string _path = _dir.Path("täst.bin");
  // Declared before _file, so it is destroyed after the module that was given its address.
  FileEvents _events;
  OwnedMediaFile _file{CreateMediaFile(7)};
};

TEST_F(AudioFileTest, StartStopLoopAndNotificationAreExact) {
  // 800 samples at 8 kHz last 100 ms, which makes ten blocks that begin at 0, 10 and so on up to
  // 90 ms.
  const Bytes ramp = ToPcm(Ramp(800));
  for (const FileFormat format : {WavFormat, Pcm8kHzFormat}) {
    SCOPED_TRACE(format);
    Save(format == WavFormat ? WavFile(ramp, 8000) : ramp);
    // The events outlive one pass of the loop, so what the first format left behind must go before
    // the second is counted.
    _events.playedMs.clear();
    _events.playEnds = 0;

    // The notification is due at 35 ms, and playout runs from 15 to 60 ms. None but the stop point
    // lies on a 10 ms boundary, which brings out the rounding.
    ASSERT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 35, false, format, &_pcm, 15, 60), 0);
    uint32_t positionMs = 0;
    EXPECT_EQ(_file->PlayoutPositionMS(positionMs), 0);
    // The start point moves up to the next whole block, from 15 to 20 ms, and the position shows
    // this before anything is read.
    EXPECT_EQ(positionMs, 20U);
    EXPECT_THAT(BlockTimes(), ElementsAre(20, 30, 40, 50));
    // The notification due at 35 ms comes with the first block boundary that is not before it, and
    // it carries that position, 40, rather than the requested time.
    EXPECT_THAT(_events.playedMs, ElementsAre(40));
    EXPECT_EQ(_events.playEnds, 1);
    // Playout ended by itself at the stop point, so there is nothing left to stop.
    EXPECT_EQ(_file->StopPlaying(), -1);

    ASSERT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 40, true, format, &_pcm, 30, 60), 0);
    EXPECT_THAT(BlockTimes(7), ElementsAre(30, 40, 50, 30, 40, 50, 30));
    // The list was not cleared after the first playout, so the first 40 is the old one. Three
    // passes over the 30 ms block add a single entry: a notification comes once per start, not
    // once per loop.
    EXPECT_THAT(_events.playedMs, ElementsAre(40, 40));
    EXPECT_EQ(_file->StopPlaying(), 0);

    // A stop point of 0 stands for the end of the file, so the loop covers the last two blocks, 80
    // and 90.
    ASSERT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 0, true, format, &_pcm, 80, 0), 0);
    EXPECT_THAT(BlockTimes(5), ElementsAre(80, 90, 80, 90, 80));
    EXPECT_EQ(_file->StopPlaying(), 0);
    // The count is still the 1 from the first playout, because neither going round a loop nor
    // StopPlaying reports an end.
    EXPECT_EQ(_events.playEnds, 1);
  }
}

TEST_F(AudioFileTest, RefusesImpossibleStarts) {
  const char* name = _path.c_str();
  // 8000 samples are one second, so the start point of 1010 ms further down lies just behind the
  // end.
  Save(ToPcm(Ramp(8000)));
  const CodecInst cd = L16(44100);
  EXPECT_EQ(_file->StartPlayingAudioFile("", 0, false, Pcm8kHzFormat, &_pcm), -1);
  EXPECT_EQ(_file->StartPlayingAudioFile(_dir.Path("none").c_str(), 0, false, Pcm8kHzFormat, &_pcm),
            -1);
  // Raw PCM has no header to name its codec, so the caller must pass one, and the next line shows
  // that it must also suit the format.
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 0, false, Pcm8kHzFormat, nullptr), -1);
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 0, false, Pcm8kHzFormat, &cd), -1);
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 0, false, FileFormat{5}, &_pcm), -1);
  // The range is 19 ms long and is refused, although both points lie inside the file.
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 0, false, Pcm8kHzFormat, &_pcm, 100, 119), -1);
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 0, false, Pcm8kHzFormat, &_pcm, 1010, 0), -1);
  // The same notification time and stop point are accepted at the end of this test, where playout
  // starts at 0 instead of 100 ms.
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 500, false, Pcm8kHzFormat, &_pcm, 100, 500), -1);

  MemoryStream out;
  // Each of these pairs a format with a codec it cannot record, or names a format that audio
  // recording does not offer.
  EXPECT_EQ(_file->StartRecordingAudioStream(out, Pcm32kHzFormat, L16(32000)), -1);
  EXPECT_EQ(_file->StartRecordingAudioStream(out, Pcm8kHzFormat, Pcmu(2)), -1);
  EXPECT_EQ(_file->StartRecordingAudioStream(out, WavFormat, Ilbc(20)), -1);
  EXPECT_EQ(_file->StartRecordingAudioStream(out, CompressedFormat, Pcmu()), -1);
  EXPECT_EQ(_file->StartRecordingAudioStream(out, PreEncodedFormat, cd), -1);
  EXPECT_EQ(_file->StartRecordingAudioStream(out, AviFormat, Pcmu()), -1);
  // The refusals come before the first byte is written, so the stream is untouched.
  EXPECT_THAT(out.bytes, IsEmpty());
  // Eight bytes hold neither the 44-byte WAV header nor the nine characters of the iLBC line, so
  // the start itself must report the failed write.
  out.capacity = 8;
  EXPECT_EQ(_file->StartRecordingAudioStream(out, WavFormat, _pcm), -1);
  EXPECT_EQ(_file->StartRecordingAudioStream(out, CompressedFormat, Ilbc(20)), -1);

  // After the long row of refusals the module is still idle and takes a valid start.
  EXPECT_EQ(_file->StartPlayingAudioFile(name, 500, false, Pcm8kHzFormat, &_pcm, 0, 500), 0);
}

TEST_F(AudioFileTest, ARunningRecordingSurvivesOtherStartsAndStops) {
  const Bytes block = ToPcm(Ramp(80));
  ASSERT_EQ(_file->StartRecordingAudioFile(_path.c_str(), WavFormat, _pcm), 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(WriteAudio(*_file, block), 0);
  // This start names the file being recorded. It must be refused before the file is opened for
  // writing, or the 100 blocks already recorded would be lost.
  EXPECT_EQ(_file->StartRecordingAudioFile(_path.c_str(), WavFormat, Pcmu()), -1);
  EXPECT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 0, false, WavFormat), -1);
  EXPECT_EQ(_file->StopPlaying(), -1);
  EXPECT_EQ(WriteAudio(*_file, block), 0);
  EXPECT_EQ(_file->StopRecording(), 0);
  // The second stop finds no recording and says so.
  EXPECT_EQ(_file->StopRecording(), -1);

  // The module goes on to a stream that is not its own to delete.
  OneShotStream stream(ReadFile(_path));
  ASSERT_EQ(_file->StartPlayingAudioStream(stream, 0, WavFormat), 0);
  // 100 blocks from before the refused calls and one from after them make 101, which shows that
  // the refusals cost the recording nothing.
  EXPECT_EQ(ReadFrames(*_file), std::vector(101, block));
}

TEST_F(AudioFileTest, RefusesDamagedWavHeaders) {
  // Each entry spoils one place in an otherwise valid 8-bit A-law header. The offsets are those of
  // WavFile: 16 is the length of the fmt chunk, 20 the format tag, 22 the channel count, 24 the
  // sample rate and 34 the bits per sample. The last rate, 0xFFFFE0C0, is -8000 when read as a
  // signed number.
  const std::pair<const char*, std::function<void(Bytes&)>> damages[] = {
      {"cut short", [](Bytes& f) { f.resize(30); }},
      {"not RIFF", [](Bytes& f) { f[0] = 'X'; }},
      {"not WAVE", [](Bytes& f) { f[8] = 'X'; }},
      {"short fmt", [](Bytes& f) { PutLe(f, 16, 14); }},
      {"endless fmt", [](Bytes& f) { PutLe(f, 16, 0xFFFFFFF0); }},
      {"data first", [](Bytes& f) { std::copy_n("data", 4, f.begin() + 12); }},
      {"float", [](Bytes& f) { PutLe(f, 20, 3, 2); }},
      {"3 channels", [](Bytes& f) { PutLe(f, 22, 3, 2); }},
      {"16-bit A-law", [](Bytes& f) { PutLe(f, 34, 16, 2); }},
      {"rate 0", [](Bytes& f) { PutLe(f, 24, 0); }},
      {"rate 1 MHz", [](Bytes& f) { PutLe(f, 24, 1000000); }},
      {"negative rate", [](Bytes& f) { PutLe(f, 24, 0xFFFFE0C0); }},
  };
  for (const auto& [name, damage] : damages) {
    // A fresh stream for each entry keeps the damages from adding up.
    OneShotStream stream(WavFile(Bytes(800), 8000, 1, 8, 6));
    damage(stream.bytes);
    EXPECT_EQ(_file->StartPlayingAudioStream(stream, 0, WavFormat), -1) << name;
  }
}

TEST_F(AudioFileTest, PlaysOnlyWholeBlocksOfTheDataChunk) {
  // 440 samples are 55 ms, five whole blocks and half of a sixth.
  Bytes wav = WavFile(ToPcm(Ramp(440)), 8000);
  const Bytes list = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 9, 9};
  // Offset 36 is where the data chunk begins, 12 + 8 + 16 bytes into the file, so the reader must
  // step over an unknown chunk to find it.
  wav.insert(wav.begin() + 36, list.begin(), list.end());
  // Bytes behind the data chunk, which would be heard if playout ran to the end of the stream.
  wav.resize(wav.size() + 1000, 0x55);
  OneShotStream stream(wav);
  ASSERT_EQ(_file->StartPlayingAudioStream(stream, 0, WavFormat, nullptr, 30, 0), 0);
  // The half block from 50 to 55 ms is dropped, and so is what follows the chunk.
  EXPECT_THAT(BlockTimes(), ElementsAre(30, 40));

  OneShotStream late(wav);
  // The stream holds enough bytes to reach 70 ms, but the data chunk ends at 55 ms, and that is
  // what counts.
  EXPECT_EQ(_file->StartPlayingAudioStream(late, 0, WavFormat, nullptr, 70, 0), -1);
  // 100 bytes are less than one block of 160. The stream could be rewound, so the reader must
  // notice that a pass yields nothing, or it would go round without end.
  MemoryStream loopOfNothing(WavFile(Bytes(100), 8000));
  ASSERT_EQ(_file->StartPlayingAudioStream(loopOfNothing, 0, WavFormat), 0);
  EXPECT_THAT(ReadFrames(*_file), IsEmpty());
}

TEST_F(AudioFileTest, DescribesTheCodecOfAWavFile) {
  // The rate of 44100 Hz is described as 44000, with blocks of 440 samples instead of 441. Samples
  // of 8 bits with tag 1 are also called L16, and their blocks stay at 80 bytes, so they are not
  // widened to 16 bits.
  const struct {
    uint32_t rateHz, bits, tag;
    const char* name;
    int plfreq, pacsize;
    size_t blockBytes;
  } cases[] = {{16000, 16, 1, "L16", 16000, 320, 320}, {8000, 8, 1, "L16", 8000, 80, 80},
               {44100, 16, 1, "L16", 44000, 440, 880}, {48000, 16, 1, "L16", 48000, 480, 960},
               {8000, 8, 6, "PCMA", 8000, 80, 80},     {8000, 8, 7, "PCMU", 8000, 80, 80}};
  for (const auto& c : cases) {
    // Two whole blocks let the playout end by itself before the next case starts.
    OneShotStream stream(WavFile(Bytes(c.blockBytes * 2), c.rateHz, 1, c.bits, c.tag));
    ASSERT_EQ(_file->StartPlayingAudioStream(stream, 0, WavFormat), 0);
    CodecInst codec;
    ASSERT_EQ(_file->codec_info(codec), 0);
    EXPECT_STREQ(codec.plname, c.name);
    EXPECT_EQ(codec.plfreq, c.plfreq);
    EXPECT_EQ(codec.pacsize, c.pacsize);
    EXPECT_EQ(ReadFrames(*_file), std::vector(2, Bytes(c.blockBytes)));
  }
}

TEST_F(AudioFileTest, StereoIsMixedDownOrSplit) {
  // At 48 kHz a block has 480 samples per channel, so these are two blocks: the first is read as a
  // mix, the second as separate channels.
  Samples left(960, 1000);
  Samples right(960, 1001);
  left[1] = -3;
  right[1] = -4;
  left[481] = 77;
  OneShotStream stream(WavFile(ToPcm(Interleaved(left, right)), 48000, 2));
  ASSERT_EQ(_file->StartPlayingAudioStream(stream, 0, WavFormat), 0);
  EXPECT_TRUE(_file->IsStereo());
  // The mean of 1000 and 1001 is rounded up to 1001, and that of -3 and -4 is also rounded up, to
  // -3 and not away from zero to -4.
  Samples mixed(480, 1001);
  mixed[1] = -3;
  EXPECT_EQ(FromPcm(ReadFrames(*_file, 1).at(0)), mixed);

  Samples a(480);
  Samples b(480);
  // The length is in bytes and for one channel: 480 samples of two bytes. The buffers must each
  // have that much room.
  uint32_t length = 960;
  ASSERT_EQ(_file->PlayoutStereoData(reinterpret_cast<int8_t*>(a.data()),
                                     reinterpret_cast<int8_t*>(b.data()), length),
            0);
  EXPECT_EQ(length, 960U);
  // The mixed read has moved the position past the first block, so the split read goes on at
  // sample 480, and the 77 placed at 481 lands in the left channel.
  EXPECT_EQ(a, Samples(left.begin() + 480, left.end()));
  EXPECT_EQ(b, Samples(480, 1001));
}

TEST_F(AudioFileTest, RawPcmEndsShortAndLoopsWithoutAGap) {
  Bytes pcm = ToPcm(Ramp(100));
  // The file is now 201 bytes long, with half a sample at its end.
  pcm.push_back(0x7F);
  OneShotStream once(pcm);
  ASSERT_EQ(_file->StartPlayingAudioStream(once, 0, Pcm8kHzFormat, &_pcm), 0);
  // Unlike WAV, raw PCM gives its rest as a short last block: 160 bytes, then 40, without the odd
  // byte.
  EXPECT_THAT(ReadFrames(*_file), ElementsAre(SizeIs(160), SizeIs(40)));

  MemoryStream looping(pcm);
  ASSERT_EQ(_file->StartPlayingAudioStream(looping, 0, Pcm8kHzFormat, &_pcm), 0);
  int expected = 0;
  for (const Bytes& frame : ReadFrames(*_file, 5)) {
    // The second block takes samples 80 to 99 and then 0 to 59 from the next pass. If the odd byte
    // were not dropped at the seam, the later samples would be put together from the wrong halves.
    for (const int16_t sample : FromPcm(frame)) ASSERT_EQ(sample, expected++ % 100);
  }
  EXPECT_EQ(expected, 400);
}

TEST_F(AudioFileTest, WavHeaderCountsWholeBlocksAtTheStop) {
  for (const bool rewindable : {true, false}) {
    MemoryStream out;
    out.rewindable = rewindable;
    ASSERT_EQ(_file->StartRecordingAudioStream(out, WavFormat, _pcm), 0);
    // 487 bytes are three blocks of 160 and seven bytes more.
    ASSERT_EQ(WriteAudio(*_file, Bytes(487, 1)), 0);
    EXPECT_EQ(_file->StopRecording(), 0);
    // At the stop the size in the header is corrected to the whole blocks, 480 bytes. A stream
    // that cannot be rewound keeps the size of 0 that was written at the start.
    Bytes expected = WavFile(Bytes(rewindable ? 480 : 0, 1), 8000);
    // The seven bytes that the header leaves out are in the file all the same.
    expected.resize(44 + 487, 1);
    EXPECT_EQ(out.bytes, expected);
  }
}

TEST_F(AudioFileTest, RecordedDurationFollowsTheSamples) {
  // The times follow from the bytes: 640 bytes of 16 kHz stereo are 640 / 64000 s, or 10 ms. The
  // last codec has neither a rate nor a bit rate, so its time stays 0 and must not lead to a
  // division by zero.
  const struct {
    FileFormat format;
    CodecInst codec;
    size_t frameBytes;
    uint32_t frameMs;
  } cases[] = {{WavFormat, L16(16000, 2), 640, 10},
               {WavFormat, Pcmu(), 160, 20},
               {Pcm16kHzFormat, L16(16000), 960, 30},
               {CompressedFormat, Ilbc(30), 50, 30},
               {WavFormat, Codec("PCMU", 0, 0, 160, 0), 160, 0}};
  for (const auto& c : cases) {
    MemoryStream out;
    _events.recordedMs.clear();
    ASSERT_EQ(_file->StartRecordingAudioStream(out, c.format, c.codec, 60), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(WriteAudio(*_file, Bytes(c.frameBytes)), 0);
    EXPECT_EQ(RecordedMs(), 10 * c.frameMs);
    // The frames last 10, 20 or 30 ms, so the recorded time hits 60 exactly in each case. A
    // recording whose time stands still gets no notification.
    EXPECT_EQ(_events.recordedMs, std::vector<uint32_t>(c.frameMs > 0 ? 1 : 0, 60));
    EXPECT_EQ(_file->StopRecording(), 0);
  }
}

TEST_F(AudioFileTest, SizeLimitLeavesAValidFileAndOneNotification) {
  ASSERT_EQ(_file->StartRecordingAudioFile(_path.c_str(), WavFormat, _pcm, 0, 600), 0);
  // The header and three blocks take 44 + 480 = 524 bytes, and a fourth would make 684, over the
  // limit of 600. That write ends the recording, and the ones after it fail because none is
  // running.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(WriteAudio(*_file, Bytes(160, 5)), i < 3 ? 0 : -1);
  EXPECT_FALSE(_file->IsRecording());
  EXPECT_EQ(_events.recordEnds, 1);
  // The header was completed when the limit ended the recording, without a call to StopRecording.
  EXPECT_EQ(ReadFile(_path), WavFile(Bytes(480, 5), 8000));
}

TEST_F(AudioFileTest, CompressedFilesKeepTheirFrames) {
  for (const auto& [frameMs, frameBytes] : {std::pair<int, size_t>{20, 38}, {30, 50}}) {
    std::vector<Bytes> frames;
    ASSERT_EQ(_file->StartRecordingAudioFile(_path.c_str(), CompressedFormat, Ilbc(frameMs)), 0);
    for (uint8_t i = 0; i < 8; ++i)
      ASSERT_EQ(WriteAudio(*_file, frames.emplace_back(frameBytes, i)), 0);
    EXPECT_EQ(_file->StopRecording(), 0);
    EXPECT_EQ(ReadTextFile(_path).substr(0, 9), "#!iLBC" + std::to_string(frameMs) + "\n");

    ASSERT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 0, false, CompressedFormat), 0);
    EXPECT_EQ(ReadFrames(*_file), frames);
    // Playout resumes with the first frame that begins after the start point.
    ASSERT_EQ(_file->StartPlayingAudioFile(_path.c_str(), 0, true, CompressedFormat, nullptr,
                                           2 * frameMs, 5 * frameMs),
              0);
    // Frame 2 begins exactly at the start point and is therefore left out. Frame 4 ends at the
    // stop point, after which the loop returns to frame 3.
    EXPECT_THAT(ReadFrames(*_file, 3), ElementsAre(frames[3], frames[4], frames[3]));
    EXPECT_EQ(_file->StopPlaying(), 0);
  }
  OneShotStream foreign({});
  Append(foreign.bytes, "#!iLBC20\r\n");
  // The first line must match to the byte, so a carriage return before the line feed is refused.
  EXPECT_EQ(_file->StartPlayingAudioStream(foreign, 0, CompressedFormat), -1);
}

TEST_F(AudioFileTest, PreEncodedFilesKeepTheirFrames) {
  const CodecInst codec = Pcmu();
  MemoryStream stream;
  ASSERT_EQ(_file->StartRecordingAudioStream(stream, PreEncodedFormat, codec), 0);
  EXPECT_EQ(WriteAudio(*_file, {1, 2, 3}), 0);
  EXPECT_EQ(WriteAudio(*_file, {4, 5}), 0);
  // A frame's length is stored in two bytes, so 65535 is the most a frame can have.
  EXPECT_EQ(WriteAudio(*_file, Bytes(65536)), -1);
  // One byte stands for the codec, then each frame follows its length, low byte first. Nothing of
  // the refused frame was written.
  EXPECT_EQ(stream.bytes, (Bytes{7, 3, 0, 1, 2, 3, 2, 0, 4, 5}));

  ASSERT_EQ(stream.Rewind(), 0);
  EXPECT_EQ(_file->StartPlayingAudioStream(stream, 0, PreEncodedFormat, &_pcm), -1);
  // The refused start has already read from the stream, so it must go back to the beginning.
  ASSERT_EQ(stream.Rewind(), 0);
  ASSERT_EQ(_file->StartPlayingAudioStream(stream, 10, PreEncodedFormat, &codec), 0);
  EXPECT_THAT(ReadFrames(*_file, 3), ElementsAre(Bytes{1, 2, 3}, Bytes{4, 5}, Bytes{1, 2, 3}));
  // A notification was asked for at 10 ms, but none comes for frames in this format.
  EXPECT_THAT(_events.playedMs, IsEmpty());
  EXPECT_EQ(_file->StopPlaying(), 0);

  // A cut frame is not delivered, and neither is anything from a looping file without frames.
  for (const auto& [size, frames] : {std::pair<size_t, size_t>{9, 1}, {2, 0}, {1, 0}}) {
    stream.bytes.resize(size);
    ASSERT_EQ(stream.Rewind(), 0);
    ASSERT_EQ(_file->StartPlayingAudioStream(stream, 0, PreEncodedFormat, &codec), 0);
    // Nine bytes cut the second frame, two cut the first length, and one leaves the codec byte
    // alone. The stream could be rewound, yet playout ends at the cut instead of looping.
    EXPECT_THAT(ReadFrames(*_file), SizeIs(frames));
  }
  OneShotStream empty({});
  EXPECT_EQ(_file->StartPlayingAudioStream(empty, 0, PreEncodedFormat, &codec), -1);
}

TEST_F(AudioFileTest, MeasuresDurations) {
  Bytes ilbc;
  Append(ilbc, "#!iLBC30\n");
  // Nine bytes of header line and eight frames of 50 bytes.
  ilbc.resize(409);
  Bytes noByteRate = WavFile(Bytes(800), 8000);
  PutLe(noByteRate, 28, 999);
  // The iLBC time is taken from the whole file, header line included: 409 * 30 / 50 gives 245 ms
  // and not 240.
  const struct {
    Bytes file;
    FileFormat format;
    int ms;
  } cases[] = {
      {Bytes(32000), Pcm16kHzFormat, 1000}, {Bytes(32000), Pcm8kHzFormat, 2000},
      {ilbc, CompressedFormat, 245},        {WavFile(Bytes(6400), 16000, 2), WavFormat, 100},
      {noByteRate, WavFormat, -1},          {Bytes(99), CompressedFormat, -1},
      {Bytes(32000), Pcm32kHzFormat, -1},   {Bytes(99), PreEncodedFormat, -1}};
  for (const auto& c : cases) {
    // Starts at 1, so that the 0 expected after a failure must have been set by the call.
    uint32_t ms = 1;
    EXPECT_EQ(_file->FileDurationMs(Save(c.file).c_str(), ms, c.format), c.ms < 0 ? -1 : 0);
    EXPECT_EQ(ms, static_cast<uint32_t>(std::max(c.ms, 0)));
  }
  uint32_t ms = 0;
  EXPECT_EQ(_file->FileDurationMs(_path.c_str(), ms, Pcm8kHzFormat, 44100), -1);
}

TEST_F(AudioFileTest, VersionNeedsRoomForItsTerminator) {
  char text[20] = {};
  uint32_t position = 4;
  // The text has 15 characters, so this is one byte short once the terminator is counted.
  uint32_t remaining = 15;
  EXPECT_EQ(_file->Version(text, remaining, position), -1);
  ++remaining;
  // The failed call left the position and the remaining room as they were, so adding a single byte
  // is enough. The terminator then counts as used: 4 + 16 = 20.
  EXPECT_EQ(_file->Version(text, remaining, position), 0);
  EXPECT_STREQ(text + 4, "MediaFile 1.0.0");
  EXPECT_EQ(position, 20U);
  EXPECT_EQ(remaining, 0U);
}

}  // namespace
}  // namespace kavrel::test
