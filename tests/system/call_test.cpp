// Whole calls between two engines over a perfect network.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "support/files.h"
#include "support/measures.h"
#include "support/speech.h"
#include "system/listening.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;

// Steps the call itself instead of using Talk, because both ends must speak at once.
TEST(Call, EverySendCodecCarriesSpeechBothWaysInEvenSteps) {
  constexpr int kWideHz = 32000;
  const Samples aliceSays = Speech(kWideHz, 4);
  const Samples bobSays = Speech(kWideHz, 4, Talker::kReader);
  const std::vector<CodecInst> codecs = SendCodecs(TestEngine());
  EXPECT_EQ(codecs.size(), 9U);

  for (const CodecInst& codec : codecs) {
    SCOPED_TRACE(NameOf(codec));
    TwoEngineCall call(kWideHz);
    std::vector<WirePacket> sent;
    call.toBob.onSent = [&](const WirePacket& packet) {
      if (!packet.rtcp) sent.push_back(packet);
    };
    const int channel = call.Connect(codec);

    Samples aliceHears;
    Samples bobHears;
    // One index serves both signals, as both last 4 s: 128000 samples, or 400 blocks of 320.
    for (size_t at = 0, size = call.alice.blockSize; at < aliceSays.size(); at += size) {
      const auto played = call.Step({&aliceSays[at], size}, {&bobSays[at], size});
      Append(aliceHears, played.byAlice);
      Append(bobHears, played.byBob);
    }
    EXPECT_GT(Likeness(aliceSays, bobHears, kWideHz), kSameSpeech);
    EXPECT_GT(Likeness(bobSays, aliceHears, kWideHz), kSameSpeech);
    // Bob must not hear himself, which would show that the two directions had been mixed up.
    EXPECT_LT(Likeness(bobSays, bobHears, kWideHz), 0.3);
    EXPECT_NEAR(LevelDb(bobHears), LevelDb(aliceSays), 2);

    CodecInst received;
    EXPECT_EQ(call.bob.codec.GetRecCodec(channel, received), 0);
    EXPECT_EQ(NameOf(received), NameOf(codec));

    // 4 s of sound in packets of pacsize samples: 16000 Hz and 320 samples give 200 packets.
    ASSERT_EQ(std::ssize(sent), 4 * codec.plfreq / codec.pacsize);
    // Timestamps count the RTP clock, which need not be the sampling rate. With a clock of 8000
    // Hz, 320 samples at 16000 Hz move the timestamp by 160.
    const uint32_t step = codec.pacsize * RtpClockHz(codec) / codec.plfreq;
    for (uint32_t i = 0; i < sent.size(); ++i) {
      ASSERT_EQ(sent[i].PayloadType(), codec.pltype) << i;
      // The cast wraps the sum as the 16-bit field does: after 65535 comes 0.
      ASSERT_EQ(sent[i].SequenceNumber(), static_cast<uint16_t>(sent[0].SequenceNumber() + i));
      ASSERT_EQ(sent[i].Timestamp(), sent[0].Timestamp() + i * step) << i;
      // The marker bit belongs to the start of a talk spurt, and this call is a single one.
      ASSERT_EQ(sent[i].Marker(), i == 0) << i;
    }
  }
}

TEST(Call, TheCodecCanChangeInMidCall) {
  TwoEngineCall call;
  const std::vector<CodecInst> codecs = SendCodecs(call.alice);
  // Starting with the last codec makes the loop's first SetSendCodec a real change too.
  const int channel = call.Connect(codecs.back());
  const Samples speech = Speech(kRateHz, 2);
  for (const CodecInst& codec : codecs) {
    ASSERT_EQ(call.alice.codec.SetSendCodec(channel, codec), 0);
    Samples heard = call.Talk(speech);
    // The end of the speech is still on its way when Talk returns, so listen a little longer.
    Append(heard, call.Listen(200));
    EXPECT_GT(Likeness(speech, heard, kRateHz), kSameSpeech) << NameOf(codec);
  }
}

/// Hides every byte, and appends a tag that tells RTP from RTCP.
class TaggingCipher : public Encryption {
 public:
  // With different tags, a packet handed to the decryption of the other kind is refused by Open.
  static constexpr uint8_t kRtpTag = 0xA1;
  static constexpr uint8_t kRtcpTag = 0xC2;

  // The mask is odd at any position, hence never zero, so no byte stays as it was. At position 0
  // it is 0xC1, which also flips the version bits: 0x80 becomes 0x41, version 1 instead of 2.
  static uint8_t Mask(size_t position) { return static_cast<uint8_t>(0xC1 + 2 * position); }

  void Encrypt(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    *outSize = Seal(kRtpTag, in, out, size);
  }
  void Decrypt(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    *outSize = Open(kRtpTag, in, out, size);
  }
  void EncryptRTCP(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    *outSize = Seal(kRtcpTag, in, out, size);
  }
  void DecryptRTCP(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    *outSize = Open(kRtcpTag, in, out, size);
  }

 private:
  // The output is one byte longer than the input, so `out` needs room for the tag.
  static int Seal(uint8_t tag, const uint8_t* in, uint8_t* out, int size) {
    for (int i = 0; i < size; ++i) out[i] = in[i] ^ Mask(i);
    out[size] = tag;
    return size + 1;
  }
  static int Open(uint8_t tag, const uint8_t* in, uint8_t* out, int size) {
    // The decrement finds the tag and leaves `size` as the length without it. On a wrong tag
    // nothing is written and the size is 0.
    if (in[--size] != tag) return 0;
    for (int i = 0; i < size; ++i) out[i] = in[i] ^ Mask(i);
    return size;
  }
};

// Holds the same call four times. The clear one is the yardstick for the sound, and shows that the
// searches do find a version and a name when these are there to be found.
TEST(Cipher, NothingClearLeavesAndTheAudioIsUnchanged) {
  constexpr std::string_view kName = "alice@example.org";
  TaggingCipher cipher;
  std::vector<WirePacket> sent;

  // Speech, pauses, a digit, an extra packet, reports and the farewell: every kind of packet.
  const auto holdCall = [&](bool aliceEncrypts, bool bobDecrypts) {
    TwoEngineCall call;
    // Emptied here, so `sent` describes the latest call only.
    sent.clear();
    call.toBob.onSent = [&](const WirePacket& packet) { sent.push_back(packet); };
    const int channel = call.Connect(call.alice.Codec("G722", kRateHz));
    const Party& alice = call.alice;
    if (aliceEncrypts) alice.Must(alice.encryption.RegisterExternalEncryption(channel, cipher));
    if (bobDecrypts) call.bob.Must(call.bob.encryption.RegisterExternalEncryption(channel, cipher));
    alice.Must(alice.rtp.SetRTCP_CNAME(channel, kName.data()));
    alice.Must(alice.codec.SetVADStatus(channel, true));

    Samples heard = call.Talk(Speech(kRateHz, 3));
    alice.Must(alice.dtmf.SendTelephoneEvent(channel, 5, true, 160, 10));
    Append(heard, call.Listen(1000));
    alice.Must(alice.rtp.InsertExtraRTPPacket(channel, 77, false, "extra", 5));
    alice.Must(alice.base.StopSend(channel));
    // The farewell is queued after the last step, so it takes one more Carry for onSent to see it.
    call.toBob.Carry(call.alice, call.bob, 0);
    return heard;
  };
  // RTP and RTCP both keep the version in the top two bits of the first byte: 0x80 >> 6 is 2.
  const auto isVersionTwo = [](const WirePacket& packet) { return packet.bytes[0] >> 6 == 2; };
  const auto showsName = [&](const WirePacket& packet) {
    return !Find(packet.View(), kName).empty();
  };

  const Samples clear = holdCall(false, false);
  ASSERT_GT(LevelDb(clear), -40);
  ASSERT_TRUE(std::ranges::all_of(sent, isVersionTwo));
  ASSERT_TRUE(std::ranges::any_of(sent, showsName));

  // Compares sample by sample, so encryption may alter neither the sound nor its timing.
  EXPECT_TRUE(holdCall(true, true) == clear);
  // Without a report among the packets, the checks below would say nothing about RTCP.
  EXPECT_TRUE(std::ranges::any_of(sent, &WirePacket::rtcp));
  EXPECT_TRUE(std::ranges::none_of(sent, isVersionTwo));
  EXPECT_TRUE(std::ranges::none_of(sent, showsName));
  for (const WirePacket& packet : sent) {
    ASSERT_EQ(packet.View().back(), packet.rtcp ? cipher.kRtcpTag : cipher.kRtpTag);
  }

  // With the cipher at one end only, Bob gets either masked packets or ones without the tag, and
  // must play next to nothing.
  EXPECT_LT(LevelDb(holdCall(true, false)), -80);
  EXPECT_LT(LevelDb(holdCall(false, true)), -80);
}

TEST(Files, AFilePlayedAsMicrophoneIsRecordedAtTheFarEnd) {
  const TempDir directory;
  const std::string played = directory.Path("played.wav");
  const std::string recorded = directory.Path("recorded.wav");
  const Samples speech = Speech(kRateHz, 4);
  WriteWav(played, {kRateHz, 1, speech});

  // Goes once through the channel's own file functions and once through those for all channels.
  for (const bool wholeEngine : {false, true}) {
    SCOPED_TRACE(wholeEngine);
    TwoEngineCall call;
    // L16 carries the samples unchanged, which is what allows the search for an exact copy below.
    const CodecInst linear = call.alice.Codec("L16", kRateHz);
    const int channel = call.Connect(linear);
    const int where = wholeEngine ? kAllChannels : channel;
    call.Listen(1000);

    // Recording starts before the file does, so its first samples are not missed.
    ASSERT_EQ(call.bob.file.StartRecordingPlayout(where, recorded.c_str(), &linear), 0);
    ASSERT_EQ(call.alice.file.StartPlayingFileAsMicrophone(where, played.c_str(), false, false,
                                                           WavFormat),
              0);
    // Noise that leaked through would spoil the exact match. It is as long as the file, so the
    // file is used up in this time.
    call.Talk(WhiteNoise(1, speech.size(), 3000));  // The file replaces the microphone.
    call.Listen(500);
    EXPECT_EQ(call.alice.file.IsPlayingFileAsMicrophone(where), 0);
    ASSERT_EQ(call.bob.file.StopRecordingPlayout(where), 0);

    const Wav wav = ReadWav(recorded);
    EXPECT_EQ(wav.rateHz, kRateHz);
    // Recording spans Talk and the 500 ms after it: 64000 + 8000 = 72000 samples.
    EXPECT_EQ(wav.samples.size(), speech.size() + kRateHz / 2);
    EXPECT_FALSE(Find(wav.samples, speech).empty())
        << AlignedSnrDb(speech, wav.samples, kRateHz / 2) << " dB";
  }
}

}  // namespace
}  // namespace kavrel::test
