// A channel's paths and settings, through the API of an engine that talks to itself.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "looped_engine.h"
#include "support/files.h"
#include "support/measures.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace kavrel::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using ChannelTest = LoopedEngineTest;

const Samples kTone = Tone(1000, 16000, 8000, 8000);

double ToneIn(const Samples& played) { return ToneAmplitude(Tail(played), 1000, 16000); }

std::vector<uint32_t> TimestampSteps(const std::vector<RtpPacket>& packets) {
  std::vector<uint32_t> steps;
  for (size_t i = 1; i < packets.size(); ++i) {
    steps.push_back(packets[i].Timestamp() - packets[i - 1].Timestamp());
  }
  return steps;
}

struct Processor : OrvMediaProcessor {
  void Process(int channel, ProcessingTypes type, int16_t* audio, int samples, int, bool) override {
    action(channel, type, std::span(audio, samples));
  }
  std::function<void(int, ProcessingTypes, std::span<int16_t>)> action;
};

/// Copies, and claims to have written `length` bytes, or leaves the length alone.
struct LyingCipher : Encryption {
  void Encrypt(int, unsigned char* in, unsigned char* out, int size, int* written) override {
    ++calls;
    std::copy_n(in, size, out);
    if (length) *written = *length;
  }
  void Decrypt(int c, unsigned char* in, unsigned char* out, int size, int* written) override {
    Encrypt(c, in, out, size, written);
  }
  void EncryptRTCP(int, unsigned char*, unsigned char*, int, int*) override {}
  void DecryptRTCP(int c, unsigned char* in, unsigned char* out, int size, int* written) override {
    Encrypt(c, in, out, size, written);
  }
  std::optional<int> length;
  int calls = 0;
};

TEST_F(ChannelTest, TimestampsStayEvenWhenAnotherChannelChangesTheMixingRate) {
  const int narrow = StartCall("PCMU", 8000);
  Listen(200);
  const int wide = StartCall("L16", 32000);
  Listen(1000);
  ASSERT_EQ(base.StopSend(wide), 0);
  Listen(200);
  ASSERT_EQ(SentOn(narrow).size(), 70U);
  EXPECT_THAT(TimestampSteps(SentOn(narrow)), Each(160));
}

TEST_F(ChannelTest, OnHoldNothingIsSentOrHeardButRtpTimeRunsOn) {
  const int channel = StartCall();
  ASSERT_EQ(base.SetOnHoldStatus(channel, true, kHoldPlayout), 0);
  EXPECT_THAT(Talk(kTone), Each(0));

  sent.erase(sent.begin(), sent.end() - 1);
  ASSERT_EQ(base.SetOnHoldStatus(channel, true, kHoldSending), 0);
  bool held = false;
  int mode = -1;
  ASSERT_EQ(base.GetOnHoldStatus(channel, held, mode), 0);
  EXPECT_TRUE(held && mode == kHoldBothWays);
  Listen(100);
  ASSERT_EQ(base.SetOnHoldStatus(channel, false), 0);
  EXPECT_NEAR(ToneIn(Talk(kTone)), 8000, 400);
  EXPECT_EQ(TimestampSteps(sent).front(), 11 * kBlock);
}

TEST_F(ChannelTest, VolumeMutesAndMetersFollowTheSignal) {
  const int channel = StartCall();
  ASSERT_EQ(volume.SetChannelOutputVolumeScaling(channel, 2), 0);
  EXPECT_NEAR(ToneIn(Talk(kTone)), 16000, 800);
  unsigned int input = 0;
  unsigned int output = 0;
  ASSERT_EQ(volume.GetSpeechInputLevelFullRange(input), 0);
  ASSERT_EQ(volume.GetSpeechOutputLevelFullRange(kAllChannels, output), 0);
  EXPECT_NEAR(input, 8000, 400);
  EXPECT_NEAR(output, 16000, 800);

  for (const int muted : {channel, kAllChannels}) {
    ASSERT_EQ(volume.SetInputMute(muted, true), 0);
    EXPECT_THAT(Tail(Talk(kTone)), Each(0));
    ASSERT_EQ(volume.GetSpeechInputLevel(input), 0);
    EXPECT_EQ(input == 0, muted == kAllChannels);
    ASSERT_EQ(volume.SetInputMute(muted, false), 0);
  }
}

TEST_F(ChannelTest, ProcessorsRunInPathOrderAndMayChangeTheAudio) {
  const int channel = StartCall();
  std::vector<std::pair<int, int>> calls;
  Processor halver;
  halver.action = [&](int number, ProcessingTypes type, std::span<int16_t> audio) {
    calls.emplace_back(number, type);
    for (int16_t& sample : audio) sample /= 2;
  };
  for (int type = 0; type < 4; ++type) {
    ASSERT_EQ(media.RegisterExternalMediaProcessing(channel, ProcessingTypes{type}, halver), 0);
  }
  EXPECT_NEAR(ToneIn(Talk(kTone)), 8000.0 / 16, 30);
  calls.resize(4);
  EXPECT_THAT(calls,
              ElementsAre(std::pair{-1, 3}, std::pair{0, 2}, std::pair{0, 0}, std::pair{-1, 1}));
  base.Terminate();
}

TEST_F(ChannelTest, ExternalAudioTakesSeveralBlocksAndEveryRate) {
  StartCall();
  for (const int rateHz : {16000, 32000, 44000, 48000}) {
    const Samples threeBlocks(rateHz / 100 * 3);
    ASSERT_EQ(
        media.ExternalRecordingInsertData(threeBlocks.data(), rateHz / 100 * 3, rateHz, INT32_MAX),
        0);
    EXPECT_EQ(transport.Take().size(), 3U);
    Samples block(rateHz / 100);
    int length = 0;
    ASSERT_EQ(media.ExternalPlayoutGetData(block.data(), rateHz, INT32_MAX, length), 0);
    EXPECT_EQ(length, rateHz / 100);
  }
}

TEST_F(ChannelTest, OnlyTheExtraPacketIsRelabelled) {
  const int channel = StartCall("PCMA", 8000);
  looped = false;
  Listen(20);
  ASSERT_EQ(rtp.InsertExtraRTPPacket(channel, 77, true, "hello", 5), 0);
  Listen(20);
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_EQ(sent[1].PayloadType(), 77);
  EXPECT_TRUE(sent[1].Marker());
  EXPECT_THAT(sent[1].Payload(), ElementsAre('h', 'e', 'l', 'l', 'o'));
  EXPECT_EQ(static_cast<uint16_t>(sent[1].SequenceNumber() - sent[0].SequenceNumber()), 1);
  EXPECT_THAT(TimestampSteps(sent), ElementsAre(0, 160));

  // During a telephone event the module sends that in place of the payload.
  ASSERT_EQ(dtmf.SendTelephoneEvent(channel, 1, true, 200, 0), 0);
  Listen(60);
  ASSERT_EQ(rtp.InsertExtraRTPPacket(channel, 77, true, "hello", 5), 0);
  Listen(400);
  EXPECT_EQ(std::ranges::count(sent, 77, &RtpPacket::PayloadType), 1);
  EXPECT_GT(std::ranges::count(sent, 106, &RtpPacket::PayloadType), 3);
}

TEST_F(ChannelTest, ExtraPacketsFromAnotherThreadNeverCorruptSpeech) {
  const int channel = StartCall("PCMA", 8000);
  looped = false;
  Listen(20);
  std::thread inserter([&] {
    for (int i = 0; i < 2000; ++i)
      EXPECT_EQ(rtp.InsertExtraRTPPacket(channel, 77, false, "x", 1), 0);
  });
  Listen(10000);
  inserter.join();
  Listen(10);
  for (const RtpPacket& packet : sent) {
    ASSERT_EQ(packet.PayloadType(), packet.Payload().size() == 1 ? 77 : 8);
  }
}

TEST_F(ChannelTest, ACiphersLengthIsNotTrustedNorIsItGivenTooMuch) {
  const int channel = StartCall();
  const TempDir directory;
  ASSERT_EQ(rtp.StartRTPDump(channel, directory.Path("out.rtp").c_str(), kDumpOutgoing), 0);
  LyingCipher cipher;
  ASSERT_EQ(encryption.RegisterExternalEncryption(channel, cipher), 0);
  ASSERT_EQ(rtp.SetRTCPStatus(channel, false), 0);
  for (const std::optional<int> length : {std::optional<int>(), {0}, {-5}, {1501}}) {
    cipher.length = length;
    Listen(10);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Inject(channel, MakeRtp(0, 1, 0)), 0);
    EXPECT_EQ(base.LastError(), ORV_DECRYPTION_FAILED);
  }
  cipher.calls = 0;
  const Bytes huge(1501, 0x80);
  EXPECT_EQ(network.ReceivedRTCPPacket(channel, huge.data(), 1501), 0);
  EXPECT_EQ(cipher.calls, 0);

  base.Terminate();
  EXPECT_GT(ReadFile(directory.Path("out.rtp")).size(), 4 * 332U) << "the dump has them in clear";
}

TEST_F(ChannelTest, PacketsBeforePlayoutAreCountedAndTheirSourcesReported) {
  const int channel = AddChannel();
  EXPECT_EQ(Inject(channel, Bytes(12, 0)), 0);
  EXPECT_EQ(base.LastError(), ORV_TRANSPORT_MODULE_ERROR);
  ASSERT_EQ(Inject(channel, MakeRtp(0, 1, 0, {11, 22})), 0);

  unsigned int csrcs[kMaxRemoteCsrcs] = {};
  ASSERT_EQ(rtp.GetRemoteCSRCs(channel, csrcs), 2);
  EXPECT_THAT(std::span(csrcs, 2), ElementsAre(11, 22));
  unsigned int unused = 0;
  unsigned int discarded = 0;
  ASSERT_EQ(rtp.GetRTPStatistics(channel, unused, unused, discarded), 0);
  EXPECT_EQ(discarded, 1U);
  CodecInst received;
  EXPECT_EQ(ErrorOf(codec.GetRecCodec(channel, received)), ORV_CANNOT_GET_REC_CODEC);
}

TEST_F(ChannelTest, G722JitterIsCountedOnItsRtpClock) {
  const int channel = AddChannel();
  ASSERT_EQ(base.StartPlayout(channel), 0);
  for (uint16_t i = 1; i <= 100; ++i) {
    Inject(channel, MakeRtp(9, i, 160U * i));
    Listen(20);
  }
  RTCPStatistics stats{};
  unsigned int jitterMs = 0;
  unsigned int unused = 0;
  ASSERT_EQ(rtp.SetRTCPStatus(channel, false), 0);
  ASSERT_EQ(rtp.GetRTCPStatistics(channel, stats), 0);
  ASSERT_EQ(rtp.GetRTPStatistics(channel, jitterMs, unused, unused), 0);
  ASSERT_GT(stats.jitterSamples, 16U) << "the packets came far faster than real time";
  EXPECT_EQ(jitterMs, stats.jitterSamples / 8);
}

TEST_F(ChannelTest, XunoLimitsDependOnItsRateAndBindItsPackets) {
  const int narrow = AddChannel("XUNO", 16000);
  const int wide = AddChannel("XUNO", 32000);
  EXPECT_EQ(ErrorOf(codec.SetXUNOMaxRate(narrow, 53401)), ORV_INVALID_ARGUMENT);
  EXPECT_EQ(ErrorOf(codec.SetXUNOMaxPayloadSize(narrow, 401)), ORV_INVALID_ARGUMENT);
  EXPECT_EQ(ErrorOf(codec.SetXUNOInitTargetRate(wide, 9999)), ORV_INVALID_ARGUMENT);
  EXPECT_EQ(codec.SetXUNOMaxRate(wide, 107000), 0);
  ASSERT_EQ(codec.SetXUNOMaxPayloadSize(wide, 130), 0);

  CodecInst adaptive = Codec("XUNO", 16000);
  adaptive.rate = -1;
  ASSERT_EQ(codec.SetSendCodec(narrow, adaptive), 0);
  EXPECT_EQ(codec.SetXUNOInitTargetRate(narrow, 15000), 0);

  Start(wide);
  EXPECT_EQ(ErrorOf(codec.SetXUNOMaxRate(wide, 32000)), ORV_CHANGE_WHILE_SENDING);
  Talk(WhiteNoise(1, kRateHz, 5000));
  ASSERT_GT(sent.size(), 30U);
  for (const RtpPacket& packet : sent) EXPECT_LE(packet.Payload().size(), 130U);
}

TEST_F(ChannelTest, PausesAndKeepalivesGoOutUnderTheChosenPayloadTypes) {
  const int channel = AddChannel();
  ASSERT_EQ(codec.SetSendCNPayloadType(channel, 110, 16000), 0);
  ASSERT_EQ(codec.SetVADStatus(channel, true), 0);
  ASSERT_EQ(rtp.SetRTPKeepaliveStatus(channel, true, 20, 1), 0);
  Start(channel);
  Listen(1000);
  EXPECT_GT(std::ranges::count(sent, 110, &RtpPacket::PayloadType), 0);
  EXPECT_EQ(processing.VoiceActivityIndicator(channel), 0);

  EXPECT_EQ(base.StopSend(channel), 0);
  EXPECT_TRUE(WaitUntil(
      [&] { return std::ranges::count(transport.Take(), 20, &RtpPacket::PayloadType) > 0; }));
}

TEST_F(ChannelTest, StoppingWhileKeepalivesGoOnIsWarnedOf) {
  const int channel = AddChannel();
  ASSERT_EQ(rtp.SetRTPKeepaliveStatus(channel, true, 20, 1), 0);
  Start(channel);
  const TraceCapture trace(kTraceWarning);
  EXPECT_EQ(base.StopSend(channel), 0);
  EXPECT_NE(
      trace.WaitFor("StopSend() failed to stop sending for channel " + std::to_string(channel)),
      "");
}

TEST_F(ChannelTest, AReceivePayloadTypeCanMoveUntilReceivingStops) {
  const int channel = AddChannel();
  CodecInst moved = Codec("L16", 16000);
  moved.pltype = 8;
  ASSERT_EQ(codec.SetRecPayloadType(channel, moved), 0);
  ASSERT_EQ(codec.SetSendCodec(channel, moved), 0);
  ASSERT_EQ(base.StartReceive(channel), 0);
  ASSERT_EQ(base.StartPlayout(channel), 0);
  ASSERT_EQ(base.StartSend(channel), 0);
  EXPECT_NEAR(ToneIn(Talk(kTone)), 8000, 400);
  EXPECT_EQ(sent.back().PayloadType(), 8);

  ASSERT_EQ(base.StopReceive(channel), 0);
  ASSERT_EQ(codec.GetRecPayloadType(channel, moved), 0);
  EXPECT_EQ(moved.pltype, 107);
}

TEST_F(ChannelTest, TheTimeOutSurvivesARestartOfReceiving) {
  struct : OrvaneObserver {
    void CallbackOnError(int /*channel*/, int code) override { last = code; }
    std::atomic<int> last = 0;
  } observer;
  const int channel = StartCall();
  ASSERT_EQ(base.RegisterOrvaneObserver(observer), 0);
  ASSERT_EQ(network.SetPacketTimeoutNotification(channel, true, 1), 0);
  ASSERT_EQ(base.StopReceive(channel), 0);
  ASSERT_EQ(base.StartReceive(channel), 0);

  Inject(channel, MakeRtp(0, 1, 0));
  EXPECT_TRUE(WaitUntil([&] { return observer.last == ORV_RECEIVE_PACKET_TIMEOUT; }));
  ASSERT_EQ(network.SetPacketTimeoutNotification(channel, false), 0);
  Inject(channel, MakeRtp(0, 2, 160));
  EXPECT_EQ(observer.last, ORV_PACKET_RECEIPT_RESTARTED);
  EXPECT_EQ(base.DeRegisterOrvaneObserver(), 0);
}

TEST_F(ChannelTest, EachNewVoiceObserverGetsAFirstReport) {
  struct : OrvRxVadObserver {
    void OnRxVad(int /*channel*/, int /*decision*/) override { ++reports; }
    int reports = 0;
  } observer;
  const int channel = StartCall();
  Listen(1000);
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(processing.RegisterRxVadObserver(channel, observer), 0);
    Listen(50);
    EXPECT_EQ(observer.reports, round);
    EXPECT_EQ(processing.DeRegisterRxVadObserver(channel), 0);
  }
}

TEST_F(ChannelTest, ReceiveSideNoiseSuppressionActsOnlyWhileOn) {
  const int channel = StartCall();
  const Samples noise = WhiteNoise(1, 3 * kRateHz, 1000);
  ASSERT_EQ(processing.SetRxNsStatus(channel, true, kNoiseVeryHigh), 0);
  EXPECT_LT(Rms(Tail(Talk(noise))), 300);
  ASSERT_EQ(processing.SetRxNsStatus(channel, false), 0);
  EXPECT_GT(Rms(Tail(Talk(noise))), 850);
}

TEST_F(ChannelTest, SentDigitsAreFedBackWhenTheirTurnComesOrAtOnce) {
  const int channel = StartCall();
  looped = false;
  const auto soundingMs = [](const Samples& played) {
    int ms = 0;
    for (size_t at = 0; at < played.size(); at += kBlock) {
      if (Rms(SampleView(played).subspan(at, kBlock)) > 3000) ms += 10;
    }
    return ms;
  };
  for (const bool outOfBand : {false, true}) {
    ASSERT_EQ(dtmf.SendTelephoneEvent(channel, 5, outOfBand, 200, 0), 0);
    EXPECT_EQ(soundingMs(Listen(500)), 120);
  }

  ASSERT_EQ(dtmf.SetDtmfFeedbackStatus(true, /*directFeedback=*/true), 0);
  MemoryStream microphone;
  ASSERT_EQ(file.StartRecordingMicrophone(&microphone), 0);
  ASSERT_EQ(dtmf.SendTelephoneEvent(channel, 5, true, 200, 0), 0);
  EXPECT_EQ(soundingMs(Talk(WhiteNoise(1, 8000, 5000))), 120);
  ASSERT_EQ(file.StopRecordingMicrophone(), 0);
  EXPECT_EQ(soundingMs(FromPcm(microphone.bytes)), 300);
}

TEST_F(ChannelTest, AFullToneQueueIsReported) {
  const int channel = StartCall();
  for (const bool outOfBand : {false, true}) {
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(dtmf.SendTelephoneEvent(channel, 1, outOfBand, 60000, 0), 0);
    EXPECT_EQ(ErrorOf(dtmf.SendTelephoneEvent(channel, 1, outOfBand, 100, 0)),
              ORV_SEND_DTMF_FAILED);
  }
}

TEST_F(ChannelTest, ModesReadBackInTheApisTerms) {
  const int channel = AddChannel();
  bool on = false;
  int mode = -1;
  for (const auto& [set, read] : {std::pair{1, 4}, {2, 5}, {3, 3}, {6, 6}, {0, 6}}) {
    ASSERT_EQ(processing.SetNsStatus(true, set), 0);
    ASSERT_EQ(processing.GetNsStatus(on, mode), 0);
    EXPECT_EQ(mode, read);
  }
  ASSERT_EQ(processing.SetAgcStatus(true, kGainStandard), 0);
  ASSERT_EQ(processing.GetAgcStatus(on, mode), 0);
  EXPECT_EQ(mode, kGainAdaptiveAnalog);
  ASSERT_EQ(processing.SetRxAgcStatus(channel, true, kGainStandard), 0);
  ASSERT_EQ(processing.GetRxAgcStatus(channel, on, mode), 0);
  EXPECT_EQ(mode, kGainAdaptiveDigital);

  for (const int set : {2, 1, 0}) {
    ASSERT_EQ(base.SetTesvaPlayoutMode(channel, set), 0);
    ASSERT_EQ(base.GetTesvaPlayoutMode(channel, mode), 0);
    EXPECT_EQ(mode, set);
    ASSERT_EQ(base.SetTesvaBGNMode(channel, set), 0);
    ASSERT_EQ(base.GetTesvaBGNMode(channel, mode), 0);
    EXPECT_EQ(mode, set);
  }

  ASSERT_EQ(network.SetPeriodicDeadOrAliveStatus(channel, true, 7), 0);
  ASSERT_EQ(network.SetPeriodicDeadOrAliveStatus(channel, false, 0), 0);
  ASSERT_EQ(network.GetPeriodicDeadOrAliveStatus(channel, on, mode), 0);
  EXPECT_TRUE(!on && mode == 7);
}

TEST_F(ChannelTest, EnablingOneEchoControlSwitchesTheOtherOffButDisablingDoesNot) {
  bool on = false;
  int mode = 0;
  ASSERT_EQ(processing.SetEcStatus(true), 0);
  ASSERT_EQ(processing.SetEcStatus(false, kEchoMobileControl), 0);
  ASSERT_EQ(processing.GetEcStatus(on, mode), 0);
  EXPECT_TRUE(!on && mode == kEchoMobileControl);

  EXPECT_EQ(ErrorOf(base.DeleteChannel(9)), ORV_CHANNEL_NOT_FOUND);
  ASSERT_EQ(processing.SetEcStatus(true), 0);
  EXPECT_EQ(base.LastError(), ORV_APM_ERROR) << "the full canceller was still running";
  ASSERT_EQ(processing.GetEcStatus(on, mode), 0);
  EXPECT_TRUE(on && mode == kEchoMobileControl);
}

TEST_F(ChannelTest, DeletionAndTerminateWaitForACallbackThatStillUsesTheApi) {
  for (const bool terminate : {false, true}) {
    const int channel = StartCall();
    const int expected = terminate ? ORV_NOT_INITIALIZED : ORV_CHANNEL_NOT_FOUND;
    std::atomic<bool> finished = false;
    std::thread closer;
    Processor processor;
    processor.action = [&](int, ProcessingTypes, std::span<int16_t>) {
      closer = std::thread([&] {
        EXPECT_EQ(terminate ? base.Terminate() : base.DeleteChannel(channel), 0);
        finished = true;
      });
      bool muted = false;
      EXPECT_TRUE(
          WaitUntil([&] { return ErrorOf(volume.GetInputMute(channel, muted)) == expected; }));
      EXPECT_FALSE(finished);
    };
    EXPECT_EQ(media.RegisterExternalMediaProcessing(channel, kProcessChannelRecording, processor),
              0);
    EXPECT_EQ(media.ExternalRecordingInsertData(kTone.data(), kBlock, kRateHz, 0), 0);
    closer.join();
  }
}

}  // namespace
}  // namespace kavrel::test
