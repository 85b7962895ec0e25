// The codec table and the send path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio_coding/codec_db.h"
#include "audio_coding/simulated_call.h"
#include "codecs/g722/g722.h"
#include "support/measures.h"
#include "support/speech.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;

TEST(CodecTable, AcceptsOnlyWhatCanBeSent) {
  // A row number means success. The failures tell which field was refused: -10 the name, -20 the
  // sampling rate, -30 the payload type, -40 the packet size, -50 the bit rate. Names match in
  // either case, CN ignores size and rate, and iLBC takes a rate only with a packet size of the
  // same mode.
  const std::pair<CodecInst, int> cases[] = {
      {{0, "pcmu", 8000, 160, 1, 64000}, 5},     {{0, "G729", 8000, 160, 1, 64000}, -10},
      {{0, "PCMU", 16000, 160, 1, 64000}, -20},  {{128, "PCMU", 8000, 160, 1, 64000}, -30},
      {{-1, "PCMU", 8000, 160, 1, 64000}, -30},  {{0, "PCMU", 8000, 100, 1, 64000}, -40},
      {{99, "L16", 32000, 0, 1, 512000}, -40},   {{0, "PCMU", 8000, 160, 1, 64001}, -50},
      {{98, "CN", 16000, 7, 1, 7}, 10},          {{104, "XUNO", 32000, 960, 1, -1}, 1},
      {{104, "XUNO", 32000, 960, 1, 9999}, -50}, {{102, "ILBC", 8000, 160, 1, 13300}, -50},
      {{102, "ILBC", 8000, 160, 1, 15200}, 7},
  };
  for (const auto& [codec, expected] : cases) {
    int instanceRow = -1;
    EXPECT_EQ(ACMCodecDB::CodecNumber(codec, instanceRow), expected) << codec.plname;
    // Both XUNO rows share the instance of row 0; elsewhere the two numbers agree. A failure gives
    // -1 whatever its code, as max(-40, -1) does.
    EXPECT_EQ(instanceRow, expected == 1 ? 0 : std::max(expected, -1));
  }

  TraceCapture trace;
  EXPECT_FALSE(AudioCodingModule::IsCodecValid({0, "PCMU", 8000, 160, 1, 5}));
  EXPECT_NE(trace.WaitFor("CodecNumber failed, rate=5 is not a valid rate for PCMU"), "");
}

TEST(CodecTable, IsReadByRowOrByName) {
  std::string listing;
  CodecInst codec;
  for (uint8_t row = 0; row < AudioCodingModule::NumberOfCodecs(); ++row) {
    ASSERT_EQ(AudioCodingModule::Codec(row, codec), 0);
    EXPECT_TRUE(AudioCodingModule::IsCodecValid(codec));
    // The parentheses make a std::string first; without them two character pointers would be
    // added, which does not compile.
    listing += codec.plname + ("/" + std::to_string(codec.pltype) + " ");
  }
  EXPECT_EQ(listing,
            "XUNO/103 XUNO/104 L16/105 L16/107 L16/108 PCMU/0 PCMA/8 ILBC/102 G722/9 CN/13 CN/98 "
            "CN/99 telephone-event/106 red/127 ");
  // The rows run from 0 to 13, so these are the nearest values outside.
  for (const int row : {-1, 14}) {
    EXPECT_EQ(ACMCodecDB::Codec(row, codec), -1);
    EXPECT_EQ(ACMCodecDB::CodecFreq(row), -1);
    EXPECT_EQ(ACMCodecDB::BasicCodingBlock(row), -1);
  }
  // A failed read by row leaves the codec as the loop left it, at red. A failed read by name,
  // below, sets the type to -1.
  EXPECT_EQ(codec.pltype, 127);

  // Without a rate the first of the three CN rows is taken.
  EXPECT_EQ(TableCodec("cn").pltype, 13);
  EXPECT_EQ(AudioCodingModule::Codec("CN", codec, 24000), -1);
  EXPECT_EQ(codec.pltype, -1);
}

TEST(CodecTable, TheVersionTextIsTerminatedInAnyBuffer) {
  const auto read = [](uint32_t size, int32_t expected) {
    // The filler makes a missing terminator visible.
    std::vector<char> buffer(size, '#');
    uint32_t remaining = size;
    uint32_t position = 0;
    EXPECT_EQ(AudioCodingModule::GetVersion(buffer.data(), remaining, position), expected) << size;
    // The space for the terminator still counts as remaining, so a text of 9 characters in a
    // buffer of 10 leaves 1.
    EXPECT_EQ(remaining + position, size);
    EXPECT_EQ(buffer.at(position), '\0');
    return std::string(buffer.data(), position);
  };
  const std::string full = read(1000, 0);
  EXPECT_THAT(full, testing::StartsWith("AudioCodingModule 1.3.0\nTesva\t\t3.3.0\n"));
  EXPECT_THAT(full, testing::HasSubstr("L16\t\t1.0.0\nG.711\t\t2.0.0\nILBC\t\t1.1.1\n"));
  EXPECT_THAT(full, testing::EndsWith("G.722\t\t2.0.0\nCNG\t\t1.2.0\nTone Generation\t1.0.0\n"));
  // The smallest buffer that holds the whole text and its terminator.
  EXPECT_EQ(read(full.size() + 1, 0), full);
  for (uint32_t size = 1; size <= full.size(); ++size) {
    // A short buffer reports failure, yet holds as much of the text as fits before the terminator.
    EXPECT_EQ(read(size, -1), full.substr(0, size - 1));
  }
}

// The fixture is itself the module's transport and detection callback. A test feeds 10 ms blocks
// through Add or Send, Process calls back into SendData and then InFrameType, and the packets
// gather in _sent for the test to examine.
class SendTest : public testing::Test, private PacketizationCallback, private VADCallback {
 protected:
  // The payload is copied, since the pointers passed to SendData are the module's. The redundant
  // part and the fragment table are filled only for red, and encodingType stays -1 until the
  // detection callback reports.
  struct Sent {
    FrameType frameType;
    int payloadType;
    uint32_t timestamp;
    Bytes primary;
    Bytes redundant;
    std::optional<FragmentationInfo> parts;
    int encodingType = -1;
  };

  SendTest() {
    EXPECT_EQ(_module->RegisterTransportCallback(this), 0);
    EXPECT_EQ(_module->RegisterVADCallback(this), 0);
  }

  void Use(const CodecInst& codec) { ASSERT_EQ(_module->RegisterSendCodec(codec), 0); }

  // The clock moves on by 10 ms at the input's rate even if the block is refused. To repeat a
  // timestamp a test sets _timestamp back.
  int32_t Add(SampleView block, int rateHz, int channels = 1) {
    const AudioFrame frame = MakeFrame(block, rateHz, _timestamp, channels);
    _timestamp += rateHz / 100;
    return _module->Add10MsData(frame);
  }

  // The input must be a whole number of 10 ms blocks, counted over all channels; a shorter
  // remainder would make first() read past the end.
  void Send(SampleView input, int rateHz, int channels = 1) {
    const size_t size = rateHz / 100 * channels;
    for (; !input.empty(); input = input.subspan(size)) {
      ASSERT_EQ(Add(input.first(size), rateHz, channels), 0);
      ASSERT_GE(_module->Process(), 0);
    }
  }

  // All that was sent, read as L16.
  Samples SentSamples() const {
    Samples samples;
    for (const Sent& sent : _sent) {
      for (size_t i = 0; i < sent.primary.size(); i += 2) {
        // L16 puts the high byte first.
        samples.push_back(static_cast<int16_t>(sent.primary[i] << 8 | sent.primary[i + 1]));
      }
    }
    return samples;
  }

  const OwnedModule _module{AudioCodingModule::Create(1)};
  uint32_t _timestamp = 1000;
  std::vector<Sent> _sent;
  std::function<void()> _duringSend;

 private:
  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                   const uint8_t* data, uint16_t size, const FragmentationInfo* parts) override {
    // This runs before data and parts are read, so a test can change the module's settings while
    // the packet is still in use.
    if (_duringSend) _duringSend();
    Sent sent{frameType, payloadType, timeStamp, {data, data + size}};
    if (parts) {
      sent.parts = *parts;
      // The primary part begins at offset 0, so cutting the whole payload to its length leaves
      // just that part.
      sent.primary.resize(parts->fragmentationLength[0]);
      const uint8_t* copy = data + parts->fragmentationOffset[1];
      sent.redundant.assign(copy, copy + parts->fragmentationLength[1]);
      EXPECT_EQ(size, sent.primary.size() + sent.redundant.size());
    }
    _sent.push_back(sent);
    return 0;
  }

  int32_t InFrameType(int16_t frameType) override {
    // The report belongs to the packet sent just before it, so SendData must have come first.
    _sent.back().encodingType = frameType;
    return 0;
  }
};

TEST_F(SendTest, RefusesWhatItCannotSendAndKeepsTheCodec) {
  const Samples block(80);
  CodecInst codec;
  EXPECT_EQ(Add(block, 8000), -1);
  EXPECT_EQ(_module->Process(), -1);
  EXPECT_EQ(_module->SendCodec(codec), -1);

  Use(TableCodec("PCMA"));
  // Three channels, stereo iLBC, a size PCMU does not have, and an entry that is not for sending
  // audio.
  for (const CodecInst& bad : {TableCodec("PCMU", -1, 0, 3), TableCodec("ILBC", -1, 0, 2),
                               TableCodec("PCMU", -1, 100), TableCodec("telephone-event")}) {
    EXPECT_EQ(_module->RegisterSendCodec(bad), -1) << bad.plname;
  }
  // CN is accepted but only sets up the noise; PCMA remains the send codec.
  Use(TableCodec("CN"));
  EXPECT_EQ(_module->SendCodec(codec), 0);
  EXPECT_STREQ(codec.plname, "PCMA");
  EXPECT_EQ(_module->SendBitrate(), 64000);

  EXPECT_EQ(Add({}, 8000), -1);
  // The 440 samples are the right number for 10 ms at 44000 Hz, so it is the rate that is refused.
  // In the next line the rate is fine and the length is half of what it needs.
  EXPECT_EQ(Add(Samples(440), 44000), -1);
  EXPECT_EQ(Add(block, 16000), -1);
  EXPECT_EQ(_module->SetVAD(true, true, ACMVADMode{4}), -1);
  EXPECT_EQ(_module->SetXUNOMaxRate(32000), -1);
  EXPECT_EQ(_module->ReplaceInternalDTXWithKavrel(true), -1);

  ASSERT_EQ(_module->InitializeSender(), 0);
  // Starting over forgets the codec, so it has to be registered again before audio is accepted.
  EXPECT_EQ(_module->SendFrequency(), -1);
  Use(TableCodec("PCMA"));
  EXPECT_EQ(Add(block, 8000), 0);
}

TEST_F(SendTest, ResamplesTheInputAndScalesItsClockAcrossAWrap) {
  Use(TableCodec("L16", 8000));
  for (const int rateHz : {16000, 32000, 48000}) {
    _sent.clear();
    // The input clock starts ten blocks before its wrap. Dividing the wrapped value would make the
    // output jump there, whereas each packet must step by 80.
    _timestamp = 0u - rateHz / 10;
    Send(Tone(440, rateHz, rateHz / 2, 10000), rateHz);
    ASSERT_EQ(_sent.size(), 50u);
    for (size_t i = 1; i < _sent.size(); ++i) {
      ASSERT_EQ(_sent[i].timestamp - _sent[i - 1].timestamp, 80u) << rateHz;
    }
    const Samples sent = SentSamples();
    // The first 50 ms, in which the resampler starts up, are left out.
    EXPECT_GT(ToneSnrDb(std::span(sent).subspan(400), 440, 8000), 50) << rateHz;
  }
}

TEST_F(SendTest, G722CountsHalfAsFastEvenAcrossAWrap) {
  Use(TableCodec("G722"));
  _timestamp = 0u - 640;
  Send(Samples(4 * 320), 16000);
  ASSERT_EQ(_sent.size(), 4u);
  // Two packets of 320 lie before the wrap of the input clock. Half of 2^32 - 640 is 0x80000000 -
  // 320, and the third packet must follow at 0x80000000, not at 0.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(_sent[i].timestamp, 0x80000000 - 320 + 160 * i);
}

TEST_F(SendTest, StereoG722PutsTheRightChannelInTheHighNibble) {
  const Samples channels[] = {WhiteNoise(1, 320, 3000), WhiteNoise(2, 320, 3000)};
  Use(TableCodec("G722", -1, 0, 2));
  Send(Interleaved(channels[0], channels[1]), 16000, 2);
  const Bytes payload = _sent.at(0).primary;
  ASSERT_EQ(payload.size(), 320u);

  // Each channel is encoded again by the codec alone, for comparison with its half of the stereo
  // payload.
  for (const int channel : {0, 1}) {
    G722Inst* encoder = nullptr;
    EXPECT_EQ(KavrelG722_CreateEncoder(&encoder), 0);
    EXPECT_EQ(KavrelG722_EncoderInit(encoder), 0);
    Bytes codes(160);
    EXPECT_EQ(KavrelG722_Encode(encoder, channels[channel].data(), 320, codes.data()), 160);
    KavrelG722_FreeEncoder(encoder);
    for (size_t i = 0; i < payload.size(); ++i) {
      // Payload byte i holds code i of both channels, the left in its low four bits. The mono
      // encoder packs two codes into a byte, the earlier one high: for i = 3 the code is the low
      // half of codes[1].
      ASSERT_EQ(payload[i] >> 4 * channel & 15, codes[i / 2] >> (i % 2 ? 0 : 4) & 15) << i;
    }
  }
}

TEST_F(SendTest, ConvertsTheInputToTheCodecsChannelCount) {
  Use(TableCodec("L16", 8000, 160));
  // 101 blocks fill 50 packets of 20 ms and leave one block waiting. The channels are averaged
  // with rounding toward zero: (100 - 301) / 2 gives -100.
  Send(Interleaved(Samples(8000 + 80, 100), Samples(8000 + 80, -301)), 8000, 2);
  EXPECT_EQ(SentSamples(), Samples(8000, -100));

  // Half a frame of mono is waiting, and must not be read as stereo.
  _sent.clear();
  Use(TableCodec("L16", 8000, 160, 2));
  Send(Samples(8000, 7), 8000);
  // Each mono sample is sent on both channels, and nothing is left of the block that waited with
  // -100.
  EXPECT_EQ(SentSamples(), Samples(2 * 8000, 7));
  // A packet is stamped with the time of its first sample, 160 before the end of the input.
  EXPECT_EQ(_sent.back().timestamp, _timestamp - 160);
  CodecInst codec;
  ASSERT_EQ(_module->SendCodec(codec), 0);
  EXPECT_EQ(codec.channels, 2);
}

TEST_F(SendTest, KeepsWaitingAudioOnlyWhileTheCodecStays) {
  Use(TableCodec("L16", 8000, 240));
  Send(Samples(80, 1), 8000);
  // 10 ms of a 30 ms frame are there, so 20 ms are missing.
  EXPECT_EQ(_module->TimeUntilNextProcess(), 20);
  CodecInst shorter = TableCodec("L16", 8000, 160);
  shorter.pltype = 77;
  // The same codec with another size and type keeps the waiting block, so the next packet starts
  // with the ones.
  Use(shorter);
  Send(Samples(160, 2), 8000);
  EXPECT_EQ(_sent.at(0).payloadType, 77);
  EXPECT_EQ(SentSamples().front(), 1);

  // Either a change of codec and back or a reset must drop the block that waits from before.
  const std::function<void()> interruptions[] = {[&] { Use(TableCodec("PCMU")), Use(shorter); },
                                                 [&] { EXPECT_EQ(_module->ResetEncoder(), 0); }};
  for (const auto& interrupt : interruptions) {
    _sent.clear();
    interrupt();
    const uint32_t timestamp = _timestamp;
    Send(Samples(160, 3), 8000);
    Send(Samples(80, 4), 8000);
    // Had the old block stayed, it would fill the first half of this packet, and the fours would
    // complete a second one.
    EXPECT_EQ(SentSamples(), Samples(160, 3));
    EXPECT_EQ(_sent.at(0).timestamp, timestamp);
  }
}

TEST_F(SendTest, ARepeatedTimestampReplacesAndAFullBufferDropsTheOldest) {
  Use(TableCodec("L16", 8000));
  Add(Samples(80, 1), 8000);
  // The second block gets the timestamp of the first and takes its place.
  _timestamp -= 80;
  Add(Samples(80, 2), 8000);
  EXPECT_EQ(_module->Process(), 160);
  EXPECT_EQ(_module->Process(), 0);
  EXPECT_EQ(SentSamples(), Samples(80, 2));

  _sent.clear();
  const uint32_t first = _timestamp;
  // 32 blocks fit. The last two adds each push out the oldest block and return the 80 lost samples
  // as a negative count, so sending resumes with block 2, stamped 160 after the first.
  for (int16_t i = 0; i < 34; ++i) EXPECT_EQ(Add(Samples(80, i), 8000), i < 32 ? 0 : -80);
  EXPECT_GE(_module->Process(), 0);
  EXPECT_EQ(SentSamples(), Samples(80, 2));
  EXPECT_EQ(_sent.at(0).timestamp, first + 160);
}

TEST_F(SendTest, RedCarriesThePreviousFrameAndHoldsBackTheFirst) {
  CodecInst red = TableCodec("red");
  red.pltype = 117;
  Use(red);
  Use(TableCodec("L16", 8000));
  ASSERT_EQ(_module->SetFECStatus(true), 0);
  Add(Samples(80, 0x0101), 8000);
  // The frame is encoded and its 160 bytes reported, but it is held back until a second frame can
  // carry it along.
  EXPECT_EQ(_module->Process(), 160);
  EXPECT_TRUE(_sent.empty());

  // The callback's view of the packet survives a change of the settings under it.
  _duringSend = [&] { EXPECT_EQ(_module->SetFECStatus(false), 0); };
  Send(Samples(80, 0x0202), 8000);
  const Sent sent = _sent.at(0);
  EXPECT_EQ(sent.payloadType, 117);
  // The packet has the time of the new frame, 1000 + 80; the older copy is placed by its
  // difference of 80.
  EXPECT_EQ(sent.timestamp, 1080u);
  EXPECT_EQ(sent.primary, Bytes(160, 2));
  EXPECT_EQ(sent.redundant, Bytes(160, 1));
  EXPECT_THAT(sent.parts.value().fragmentationTimeDiff, ElementsAre(0, 80));
  EXPECT_THAT(sent.parts.value().fragmentationPlType, ElementsAre(105, 105));

  // The callback has switched redundancy off, so this packet goes out plainly under the type of
  // L16.
  Send(Samples(80), 8000);
  EXPECT_EQ(_sent.at(1).payloadType, 105);
}

TEST_F(SendTest, APauseBecomesSidsAndEmptyFramesAndRestartsRed) {
  CodecInst noise = TableCodec("CN", 16000);
  noise.pltype = 111;
  Use(noise);
  // Asking for DTX alone turns detection on too, as the read below shows.
  ASSERT_EQ(_module->SetVAD(true, false, kVadModeVeryAggressive), 0);
  Use(TableCodec("G722", -1, 960));
  ASSERT_EQ(_module->SetFECStatus(true), 0);
  bool dtx = false;
  bool vad = false;
  ACMVADMode mode = kVadModeNormal;
  ASSERT_EQ(_module->VAD(dtx, vad, mode), 0);
  EXPECT_TRUE(dtx && vad && mode == kVadModeVeryAggressive);

  const Samples speech = Speech(16000, 2, Talker::kReader);
  Send(speech, 16000);
  Send(WhiteNoise(1, 16000, 20), 16000);
  // The first second of noise is left out of the count, so that the detector has settled.
  _sent.clear();
  Send(WhiteNoise(2, 3 * 16000, 20), 16000);

  // Only the first 30 ms of each 60 ms frame are given up at a time.
  ASSERT_EQ(_sent.size(), 100u);
  int sids = 0;
  for (const Sent& sent : _sent) {
    const bool sid = sent.frameType == kAudioFrameComfortNoise;
    sids += sid;
    EXPECT_EQ(sent.payloadType, 111);
    // The pause keeps its 30 ms rhythm: a packet has either 9 bytes of noise description or none,
    // under the noise type in both cases.
    EXPECT_EQ(sent.primary.size(), sid ? 9u : 0u);
    EXPECT_EQ(sent.encodingType, sid ? kEncodingComfortNoise16kHz : kEncodingNone);
  }
  // Three seconds with 30 descriptions are one every 100 ms.
  EXPECT_EQ(sids, 30);

  Send(speech, 16000);
  const auto first = std::ranges::find(_sent, kAudioFrameSpeech, &Sent::frameType);
  ASSERT_NE(first, _sent.end());
  EXPECT_EQ(first->encodingType, kEncodingActiveSpeech);
  // A 60 ms frame is 480 ticks of the 8 kHz clock, so the copy comes from the frame just before. A
  // copy kept from before the pause would lie more than 3 * 8000 ticks back.
  EXPECT_EQ(first->parts.value().fragmentationTimeDiff[1], 480);
}

TEST_F(SendTest, WithoutDtxAPauseIsOnlyLabelled) {
  Use(TableCodec("PCMU", -1, 320));
  ASSERT_EQ(_module->SetVAD(false, true), 0);
  Send(Samples(8000), 8000);
  // With detection but no DTX all 25 packets of 40 ms are sent, at full size.
  EXPECT_EQ(_sent.size(), 25u);
  EXPECT_EQ(_sent.back().encodingType, kEncodingPassiveSpeech);
  // 0xFF is the mu-law code for zero.
  EXPECT_EQ(_sent.back().primary, Bytes(320, 0xFF));
}

}  // namespace
}  // namespace kavrel::test
