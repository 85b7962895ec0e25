// One table over the API: every way of calling it wrongly gives its code and changes nothing.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "looped_engine.h"
#include "support/files.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// One object that converts to whichever interface a registering call asks for. The bodies are
// empty, so a callback that does arrive cannot change what a test reads back.
struct IdleCallbacks : Encryption,
                       OrvDeadOrAliveObserver,
                       OrvMediaProcessor,
                       OrvRTCPObserver,
                       OrvRTPObserver,
                       OrvRxVadObserver,
                       OrvTelephoneEventObserver,
                       OrvaneObserver {
  void Encrypt(int, unsigned char*, unsigned char*, int, int*) override {}
  void Decrypt(int, unsigned char*, unsigned char*, int, int*) override {}
  void EncryptRTCP(int, unsigned char*, unsigned char*, int, int*) override {}
  void DecryptRTCP(int, unsigned char*, unsigned char*, int, int*) override {}
  void OnPeriodicDeadOrAlive(int, bool) override {}
  void Process(int, ProcessingTypes, int16_t*, int, int, bool) override {}
  void OnApplicationDataReceived(int, unsigned char, unsigned int, const unsigned char*,
                                 unsigned short) override {}
  void OnIncomingCSRCChanged(int, unsigned int, bool) override {}
  void OnIncomingSSRCChanged(int, unsigned int) override {}
  void OnRxVad(int, int) override {}
  void CallbackOnError(int, int) override {}
};

class ApiErrors : public LoopedEngineTest {
 protected:
  // Holds back the fixture's own SetUp, so that a test starts before Init. Tests that need a
  // running engine call LoopedEngineTest::SetUp() or InitWithTwoChannels() themselves.
  void SetUp() override {}

  /// Channel 0 is new, and channel 1 is in a call through an external transport.
  void InitWithTwoChannels() {
    // The numbers follow from the order: a fresh engine hands out 0 first, and StartCall then
    // takes 1. Channel 0 gets no transport, destination or codec, which the rows on missing state
    // rely on.
    LoopedEngineTest::SetUp();
    ASSERT_EQ(base.CreateChannel(), 0);
    ASSERT_EQ(StartCall(), 1);
  }

  // The code holds for every Refused() that follows, until the next Expect(), so rows are grouped
  // under the code they share.
  void Expect(EngineError error) { _expected = error; }

  // The default argument is evaluated where Refused() is called, so a failure names the row and
  // not this helper. The loop at the end releases `jitter` until that fails, which leaves
  // ORV_RELEASE_UNDERFLOW as the last error. A row that returns -1 without recording a code is
  // then caught, even if the row before expected the same code.
  void Refused(int result, int line = __builtin_LINE()) {
    EXPECT_EQ(result, -1) << "line " << line;
    EXPECT_EQ(base.LastError(), _expected) << "line " << line;
    // Leaves a code that no row expects, so that each row has to record its own.
    while (jitter.Release() != -1) {
    }
  }

  /// Registering twice fails, and deregistering twice only warns.
  void ExpectOnePlace(const auto& enter, const auto& leave, int line = __builtin_LINE()) {
    // Refused() below reports a line of this helper, so the trace adds the line of the test that
    // called it.
    SCOPED_TRACE(line);
    EXPECT_EQ(enter(), 0);
    Expect(ORV_INVALID_OPERATION);
    Refused(enter());
    EXPECT_EQ(leave(), 0);
    // This is still the code that Refused() left behind, which shows that a successful
    // deregistration records nothing.
    EXPECT_EQ(base.LastError(), ORV_RELEASE_UNDERFLOW);
    // The second removal returns 0 like the first, so only the recorded code tells the two apart.
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(base.LastError(), ORV_INVALID_OPERATION);
  }

  /// All that can be read back of the engine and both channels.
  std::string Settings();

  // Used for a missing channel and for an engine that is not initialised, so each row must be
  // refused for that reason before its other arguments or the channel's state matter. Add new
  // calls that take a channel here, but keep GetChannelOutputVolumeScaling last: the test of the
  // traced names waits for its report.
  void CallEverythingWithAChannel(int c) {
    Refused(base.DeleteChannel(c));
    Refused(base.SetLocalReceiver(c, 1234));
    Refused(base.GetLocalReceiver(c, i, i));
    Refused(base.SetSendDestination(c, 1234, "127.0.0.1"));
    Refused(base.GetSendDestination(c, i, text, i, i));
    Refused(base.StartReceive(c));
    Refused(base.StopReceive(c));
    Refused(base.StartPlayout(c));
    Refused(base.StopPlayout(c));
    Refused(base.StartSend(c));
    Refused(base.StopSend(c));
    Refused(base.SetOnHoldStatus(c, true));
    Refused(base.GetOnHoldStatus(c, b, i));
    Refused(base.SetTesvaPlayoutMode(c, 1));
    Refused(base.GetTesvaPlayoutMode(c, i));
    Refused(base.SetTesvaBGNMode(c, 1));
    Refused(base.GetTesvaBGNMode(c, i));
    Refused(codec.SetSendCodec(c, pcmu));
    Refused(codec.GetSendCodec(c, record));
    Refused(codec.GetRecCodec(c, record));
    Refused(codec.SetXUNOInitTargetRate(c, 0));
    Refused(codec.SetXUNOMaxRate(c, 32000));
    Refused(codec.SetXUNOMaxPayloadSize(c, 200));
    Refused(codec.SetRecPayloadType(c, pcmu));
    Refused(codec.GetRecPayloadType(c, record));
    Refused(codec.SetSendCNPayloadType(c, 100, 16000));
    // Mode 4 is itself a bad argument, as BadArgument shows on an existing channel. Here the code
    // must still be the one for the channel or the engine, so those are checked before the mode.
    Refused(codec.SetVADStatus(c, true, 4));
    Refused(codec.GetVADStatus(c, b, i, b));
    Refused(dtmf.SendTelephoneEvent(c, 1, true, 100, 0));
    Refused(dtmf.SetSendTelephoneEventPayloadType(c, 101));
    Refused(dtmf.GetSendTelephoneEventPayloadType(c, byte));
    Refused(dtmf.SetDtmfPlayoutStatus(c, true));
    Refused(dtmf.GetDtmfPlayoutStatus(c, b));
    Refused(encryption.RegisterExternalEncryption(c, callbacks));
    Refused(encryption.DeRegisterExternalEncryption(c));
    // The code expected here is never ORV_FILE_ERROR, so the channel has to be looked up before a
    // file that cannot be opened is reported.
    Refused(file.StartPlayingFileLocally(c, "none"));
    Refused(file.StartPlayingFileLocally(c, &stream));
    Refused(file.StopPlayingFileLocally(c));
    Refused(file.IsPlayingFileLocally(c));
    Refused(file.ScaleLocalFilePlayout(c, 1));
    Refused(file.StartPlayingFileAsMicrophone(c, "none"));
    Refused(file.StartPlayingFileAsMicrophone(c, &stream));
    Refused(file.StopPlayingFileAsMicrophone(c));
    Refused(file.IsPlayingFileAsMicrophone(c));
    Refused(file.ScaleFileAsMicrophonePlayout(c, 1));
    Refused(file.StartRecordingPlayout(c, "none"));
    Refused(file.StartRecordingPlayout(c, &stream));
    Refused(file.StopRecordingPlayout(c));
    Refused(jitter.GetNetworkStatistics(c, networkStats));
    Refused(jitter.GetJitterStatistics(c, jitterStats));
    Refused(jitter.GetPreferredBufferSize(c, word));
    Refused(jitter.ResetJitterStatistics(c));
    Refused(media.RegisterExternalMediaProcessing(c, kProcessChannelPlayout, callbacks));
    Refused(media.DeRegisterExternalMediaProcessing(c, kProcessChannelRecording));
    Refused(network.SetExternalTransport(c, transport));
    Refused(network.DeRegisterExternalTransport(c));
    // 12 and 4 bytes are the sizes of the fixed RTP header and the RTCP header. BadArgument has
    // one byte less refused for its length, so here the length is not the reason.
    Refused(network.ReceivedRTPPacket(c, text, 12));
    Refused(network.ReceivedRTCPPacket(c, text, 4));
    Refused(network.GetSourceInfo(c, i, i, text));
    Refused(network.EnableIPv6(c));
    // This call returns a bool and has no -1 to give. False is turned into -1 to fit Refused(),
    // and the recorded code then tells a refusal from a plain "no".
    Refused(network.IPv6IsEnabled(c) ? 0 : -1);
    Refused(network.SetSourceFilter(c, 0));
    Refused(network.GetSourceFilter(c, i, i, text));
    Refused(network.SetSendTOS(c, 63));
    Refused(network.GetSendTOS(c, i, i, b));
    Refused(network.SetSendGQOS(c, true, 1));
    Refused(network.GetSendGQOS(c, b, i, i));
    Refused(network.SetPacketTimeoutNotification(c, true, 150));
    Refused(network.GetPacketTimeoutNotification(c, b, i));
    Refused(network.RegisterDeadOrAliveObserver(c, callbacks));
    Refused(network.DeRegisterDeadOrAliveObserver(c));
    Refused(network.SetPeriodicDeadOrAliveStatus(c, true, 1));
    Refused(network.GetPeriodicDeadOrAliveStatus(c, b, i));
    Refused(network.SendUDPPacket(c, text, 1, i));
    Refused(processing.SetRxNsStatus(c, true));
    Refused(processing.GetRxNsStatus(c, b, i));
    Refused(processing.SetRxAgcStatus(c, true));
    Refused(processing.GetRxAgcStatus(c, b, i));
    Refused(processing.SetRxAgcConfig(c, agc));
    Refused(processing.GetRxAgcConfig(c, agc));
    Refused(processing.RegisterRxVadObserver(c, callbacks));
    Refused(processing.DeRegisterRxVadObserver(c));
    Refused(processing.VoiceActivityIndicator(c));
    Refused(report.GetRoundTripTimeSummary(c, levels.noise_rx));
    Refused(report.GetDeadOrAliveSummary(c, i, i));
    Refused(rtp.RegisterRTPObserver(c, callbacks));
    Refused(rtp.DeRegisterRTPObserver(c));
    Refused(rtp.RegisterRTCPObserver(c, callbacks));
    Refused(rtp.DeRegisterRTCPObserver(c));
    Refused(rtp.SetLocalSSRC(c, 1));
    Refused(rtp.GetLocalSSRC(c, u));
    Refused(rtp.GetRemoteSSRC(c, u));
    Refused(rtp.GetRTPAudioLevelIndicationStatus(c, b, byte));
    Refused(rtp.GetRemoteCSRCs(c, &u));
    Refused(rtp.SetRTCPStatus(c, true));
    Refused(rtp.GetRTCPStatus(c, b));
    Refused(rtp.SetRTCP_CNAME(c, "a"));
    Refused(rtp.GetRTCP_CNAME(c, text));
    Refused(rtp.GetRemoteRTCP_CNAME(c, text));
    Refused(rtp.GetRemoteRTCPData(c, u, u, u, u));
    Refused(rtp.GetRTPStatistics(c, u, u, u));
    Refused(rtp.GetRTCPStatistics(c, rtcpStats));
    Refused(rtp.SendApplicationDefinedRTCPPacket(c, 0, 0, text, 4));
    Refused(rtp.SetFECStatus(c, true));
    Refused(rtp.GetFECStatus(c, b, i));
    Refused(rtp.SetRTPKeepaliveStatus(c, true, 20, 1));
    Refused(rtp.GetRTPKeepaliveStatus(c, b, byte, i));
    Refused(rtp.StartRTPDump(c, "none", kDumpIncoming));
    Refused(rtp.StopRTPDump(c, kDumpIncoming));
    Refused(rtp.RTPDumpIsActive(c, kDumpIncoming));
    Refused(rtp.InsertExtraRTPPacket(c, 0, false, text, 1));
    Refused(sync.SetMinimumPlayoutDelay(c, 0));
    Refused(sync.GetDelayEstimate(c, i));
    Refused(sync.SetInitTimestamp(c, 0));
    Refused(sync.SetInitSequenceNumber(c, 0));
    Refused(sync.GetPlayoutTimestamp(c, u));
    Refused(sync.GetRtpRtcp(c, module));
    Refused(volume.SetInputMute(c, true));
    Refused(volume.GetInputMute(c, b));
    Refused(volume.GetSpeechOutputLevel(c, u));
    Refused(volume.GetSpeechOutputLevelFullRange(c, u));
    Refused(volume.SetChannelOutputVolumeScaling(c, 10));
    Refused(volume.GetChannelOutputVolumeScaling(c, f));
  }

  // Only for an engine that is not initialised. On a running one some of these calls get another
  // code: SetRTPAudioLevelIndicationStatus(0, true, 1), for example, then gives ORV_APM_ERROR.
  void CallEverythingEngineWide() {
    Refused(base.CreateChannel());
    Refused(dtmf.PlayDtmfTone(1, 100, 0));
    Refused(dtmf.StartPlayingDtmfTone(1, 0));
    Refused(dtmf.StopPlayingDtmfTone());
    Refused(file.StartRecordingMicrophone("none"));
    Refused(file.StartRecordingMicrophone(&stream));
    Refused(file.StopRecordingMicrophone());
    Refused(hardware.GetNumOfRecordingDevices(i));
    Refused(hardware.GetNumOfPlayoutDevices(i));
    Refused(hardware.GetRecordingDeviceName(0, text));
    Refused(hardware.GetPlayoutDeviceName(0, text));
    Refused(hardware.GetRecordingDeviceStatus(b));
    Refused(hardware.GetPlayoutDeviceStatus(b));
    Refused(hardware.SetRecordingDevice(0));
    Refused(hardware.SetPlayoutDevice(0));
    Refused(hardware.GetCPULoad(i));
    Refused(hardware.GetSystemCPULoad(i));
    // These three are not supported on a running engine either, but before Init they must report
    // ORV_NOT_INITIALIZED, so the engine's state is checked first. CallEverythingUnsupported()
    // holds the calls that give ORV_NOT_SUPPORTED in both states.
    Refused(hardware.ResetAudioDevice());
    Refused(hardware.AudioDeviceControl(0, 0, 0));
    Refused(hardware.SetLoudspeakerStatus(true));
    Refused(media.ExternalRecordingInsertData(audio, 160, 16000, 0));
    Refused(media.ExternalPlayoutGetData(audio, 16000, 0, i));
    Refused(network.GetLocalIP(text));
    Refused(processing.SetNsStatus(true));
    Refused(processing.GetNsStatus(b, i));
    Refused(processing.SetAgcStatus(true));
    Refused(processing.GetAgcStatus(b, i));
    Refused(processing.SetAgcConfig(agc));
    Refused(processing.GetAgcConfig(agc));
    Refused(processing.SetEcStatus(true));
    Refused(processing.GetEcStatus(b, i));
    Refused(processing.SetAECMMode(0));
    Refused(processing.GetAECMMode(i, b));
    Refused(processing.SetMetricsStatus(true));
    Refused(processing.GetMetricsStatus(b));
    Refused(processing.GetSpeechMetrics(i, i));
    Refused(processing.GetNoiseMetrics(i, i));
    Refused(processing.GetEchoMetrics(i, i, i, i));
    Refused(processing.StartDebugRecording("none"));
    Refused(processing.StopDebugRecording());
    Refused(processing.SetTypingDetectionStatus(true));
    Refused(processing.GetTypingDetectionStatus(b));
    Refused(report.ResetCallReportStatistics(0));
    Refused(report.GetSpeechAndNoiseSummary(levels));
    Refused(report.GetEchoMetricSummary(echo));
    Refused(report.WriteReportToFile("none"));
    Refused(rtp.SetRTPAudioLevelIndicationStatus(0, true, 1));
    Refused(sync.GetPlayoutBufferSize(i));
    Refused(volume.SetSpeakerVolume(0));
    Refused(volume.GetSpeakerVolume(u));
    Refused(volume.SetSystemOutputMute(true));
    Refused(volume.GetSystemOutputMute(b));
    Refused(volume.SetMicVolume(0));
    Refused(volume.GetMicVolume(u));
    Refused(volume.SetSystemInputMute(true));
    Refused(volume.GetSystemInputMute(b));
    Refused(volume.GetSpeechInputLevel(u));
    Refused(volume.GetSpeechInputLevelFullRange(u));
    Refused(volume.SetOutputVolumePan(0, 1, 1));
    Refused(volume.GetOutputVolumePan(0, f, f));
  }

  // These give the same code whether or not the engine is initialised and whether or not channel 0
  // exists, so both kinds of test can share them.
  void CallEverythingUnsupported() {
    Refused(codec.SetAMREncFormat(0, 0));
    Refused(codec.SetAMRDecFormat(0, 0));
    Refused(codec.SetAMRWbEncFormat(0, 0));
    Refused(codec.SetAMRWbDecFormat(0, 0));
    Refused(dtmf.RegisterTelephoneEventDetection(0, 0, callbacks));
    Refused(dtmf.DeRegisterTelephoneEventDetection(0));
    Refused(dtmf.GetTelephoneEventDetectionStatus(0, b, i));
    Refused(encryption.EnableSRTPSend(0, 0, 0, 0, 0, 0, 0, nullptr));
    Refused(encryption.DisableSRTPSend(0));
    Refused(encryption.EnableSRTPReceive(0, 0, 0, 0, 0, 0, 0, nullptr));
    Refused(encryption.DisableSRTPReceive(0));
    // Unlike SetLoudspeakerStatus(), which needs an initialised engine before it says so, the
    // getter is unsupported from the start.
    Refused(hardware.GetLoudspeakerStatus(b));
  }

  // Arguments.
  IdleCallbacks callbacks;
  // Serves as both the input and the output stream.
  MemoryStream stream;
  // A valid codec, 160 samples at 8000 Hz being 20 ms, so that a refused row cannot be blamed on
  // it. `stereo` differs in its two channels.
  const CodecInst pcmu = Codec("PCMU", 8000);
  const CodecInst stereo = {0, "PCMU", 8000, 160, 2, 64000};
  // Has to hold the longest block passed with it, 441 samples.
  int16_t audio[480] = {};
  // Sized for GetVersion(), the longest text read here. It also stands in for packet data and for
  // the other text results.
  char text[kVersionTextSize] = {};
  bool b = false;
  int i = 0;
  // These are out-parameters that many calls share, so after a run of rows they hold leftovers.
  // Settings() clears the ones it prints before it relies on them.
  unsigned int u = 0;
  unsigned short word = 0;
  unsigned char byte = 0;
  float f = 0;
  CodecInst record;
  AgcConfig agc{};
  NetworkStatistics networkStats{};
  JitterStatistics jitterStats{};
  RTCPStatistics rtcpStats{};
  LevelStatistics levels{};
  EchoStatistics echo{};
  RtpRtcp* module = nullptr;

 private:
  EngineError _expected = ORV_NOT_SUPPORTED;
};

// Gives one line of text for each getter, so that two snapshots compare as strings and a mismatch
// shows the line that changed. A setting needs a line here before the tests can notice that a
// refused call has altered it.
std::string ApiErrors::Settings() {
  std::ostringstream all;
  // The getter runs while the argument is evaluated, so by the time the body starts, the shared
  // variables hold what it wrote. They are zeroed afterwards; otherwise a getter that leaves one
  // alone would print the value of an earlier line. A refused getter is noted as well, as -1.
  const auto note = [&](int result) {
    // The plus turns `byte` into an int; without it, a payload type of 106 would be printed as the
    // letter j.
    all << result << ' ' << b << ' ' << i << ' ' << u << ' ' << +byte << ' ' << f << '\n';
    b = false;
    i = u = byte = 0;
    f = 0;
  };
  // Clears what earlier rows left in the shared variables; the text of this call is then dropped.
  // Without it, the first line could differ between two snapshots of the same settings.
  note(-2);
  all.str("");
  note(processing.GetNsStatus(b, i));
  note(processing.GetAgcStatus(b, i));
  note(processing.GetAgcConfig(agc) + agc.targetLeveldBOv);
  note(processing.GetEcStatus(b, i));
  note(processing.GetAECMMode(i, b));
  for (const int c : {0, 1}) {
    note(base.GetTesvaPlayoutMode(c, i));
    note(base.GetTesvaBGNMode(c, i));
    note(base.GetSendDestination(c, i, nullptr, i, i));
    note(codec.GetSendCodec(c, record) + record.pltype + record.pacsize);
    // GetSendCodec() has just overwritten `record`. Starting again from PCMU asks the same
    // question of both channels and in both snapshots.
    record = pcmu;
    note(codec.GetRecPayloadType(c, record));
    note(codec.GetVADStatus(c, b, i, b));
    note(dtmf.GetSendTelephoneEventPayloadType(c, byte));
    note(file.IsPlayingFileLocally(c));
    note(network.GetPacketTimeoutNotification(c, b, i));
    note(network.GetPeriodicDeadOrAliveStatus(c, b, i));
    note(processing.GetRxNsStatus(c, b, i));
    note(processing.GetRxAgcStatus(c, b, i));
    note(rtp.GetLocalSSRC(c, u));
    note(rtp.GetRTPKeepaliveStatus(c, b, byte, i));
    note(rtp.GetRTPAudioLevelIndicationStatus(c, b, byte));
    note(rtp.RTPDumpIsActive(c, kDumpOutgoing));
    note(volume.GetChannelOutputVolumeScaling(c, f));
  }
  return all.str();
}

TEST_F(ApiErrors, BeforeInitAndAfterTerminate) {
  // The first round covers an engine that was never initialised, the second one that was
  // terminated. The second also shows that a terminated engine can be started again, with channel
  // numbers from 0.
  for (int round = 0; round < 2; ++round) {
    Expect(ORV_NOT_INITIALIZED);
    CallEverythingWithAChannel(0);
    CallEverythingEngineWide();
    Expect(ORV_NOT_SUPPORTED);
    CallEverythingUnsupported();
    Expect(ORV_CHANNEL_NOT_FOUND);
    // This call looks for the channel without asking first whether the engine is initialised, so
    // it has a code of its own. In the second round it also shows that Terminate has removed
    // channel 0.
    Refused(file.GetPlaybackPosition(0, i));
    InitWithTwoChannels();
    // A repeated Init succeeds and is not counted: the single Terminate below has to end the
    // engine, or the second round would not get ORV_NOT_INITIALIZED.
    EXPECT_EQ(base.Init(), 0);
    EXPECT_EQ(base.Terminate(), 0);
  }
}

TEST_F(ApiErrors, UnknownChannel) {
  InitWithTwoChannels();
  const std::string before = Settings();
  Expect(ORV_CHANNEL_NOT_FOUND);
  // 2 is the first number not in use and 32 the first beyond the last possible channel. 65536
  // becomes 0 if cut to 16 bits, and would then reach channel 0, which exists.
  for (const int channel : {2, 32, -2, 65536}) CallEverythingWithAChannel(channel);
  // Catches a setter that returns -1 but has already written its value to the engine or to one of
  // the two channels.
  EXPECT_EQ(Settings(), before);
}

TEST_F(ApiErrors, BadArgument) {
  InitWithTwoChannels();
  const std::string before = Settings();
  CodecInst unterminated = pcmu;
  // Fills the whole array and leaves no terminating null, so a name lookup has to stop at the
  // array's end by itself.
  std::ranges::fill(unterminated.plname, 'x');

  Expect(ORV_INVALID_ARGUMENT);
  Refused(base.GetVersion(nullptr));
  Refused(base.SetTesvaPlayoutMode(0, 3));
  Refused(base.SetTesvaBGNMode(0, -1));
  Refused(codec.SetSendCodec(0, CodecInst{107, "l16", 16000, 960, 1, 256000}));
  // Comfort noise and redundancy accompany a speech codec, so neither is accepted as the send
  // codec.
  Refused(codec.SetSendCodec(0, Codec("CN", 8000)));
  Refused(codec.SetSendCodec(0, Codec("red", 8000)));
  // Channel 9 does not exist, yet the code is the one for the argument: the codec's two channels
  // are refused before the channel is looked up.
  Refused(codec.SetSendCodec(9, CodecInst{0, "PCMU", 8000, 160, 2, 64000}));
  Refused(codec.SetSendCodec(0, CodecInst{0, "PCMU", 8000, 161, 1, 64000}));
  Refused(codec.SetSendCodec(0, unterminated));
  Refused(codec.SetVADStatus(0, true, 4));
  // These rows use channel 1 because channel 0 is not sending and would give ORV_NOT_SENDING. The
  // flag decides the limit: 16 is one past the sixteen DTMF tones, and 256 is the first number
  // that does not fit the one-byte event field of RTP.
  Refused(dtmf.SendTelephoneEvent(1, 16, false, 100, 0));
  Refused(dtmf.SendTelephoneEvent(1, 256, true, 100, 0));
  Refused(dtmf.SendTelephoneEvent(1, 1, true, 99, 0));
  Refused(dtmf.SendTelephoneEvent(1, 1, true, 60001, 0));
  Refused(dtmf.SendTelephoneEvent(1, 1, true, 100, 37));
  // An RTP payload type has 7 bits, so 127 is the highest.
  Refused(dtmf.SetSendTelephoneEventPayloadType(0, 128));
  Refused(file.StartPlayingFileLocally(0, &stream, static_cast<FileFormat>(5)));
  Refused(file.ConvertPCMToCompressed(&stream, &stream, nullptr));
  Refused(hardware.GetPlayoutDeviceName(0, nullptr));
  Refused(hardware.SetRecordingDevice(0, 3));
  Refused(media.RegisterExternalMediaProcessing(0, static_cast<ProcessingTypes>(4), callbacks));
  Refused(media.ExternalRecordingInsertData(nullptr, 160, 16000, 0));
  Refused(media.ExternalRecordingInsertData(audio, -160, 16000, 0));
  // A block has to be a whole number of 10 ms: at 16000 Hz that is 160 samples, and 170 is not a
  // multiple. In the next row 441 samples are exactly 10 ms at 44100 Hz, so there it is the rate
  // that is refused.
  Refused(media.ExternalRecordingInsertData(audio, 170, 16000, 0));
  Refused(media.ExternalRecordingInsertData(audio, 441, 44100, 0));
  Refused(media.ExternalRecordingInsertData(audio, 160, 16000, -1));
  Refused(media.ExternalPlayoutGetData(nullptr, 16000, 0, i));
  Refused(media.ExternalPlayoutGetData(audio, 8000, 0, i));
  // Channel 1 has an external transport. On channel 0 the missing transport would be reported
  // instead, as ORV_INVALID_OPERATION.
  Refused(network.ReceivedRTPPacket(1, nullptr, 12));
  Refused(network.GetSourceInfo(0, i, i, nullptr));
  Refused(network.GetLocalIP(nullptr));
  // 64 is the first value that does not fit the 6 bits of a DSCP, and 8 in the next row the first
  // that does not fit a 3-bit priority.
  Refused(network.SetSendTOS(0, 64));
  Refused(network.SetSendTOS(0, 1, 8));
  Refused(network.SetSendTOS(0, 1, 0, true));
  Refused(network.SetPacketTimeoutNotification(0, true, 151));
  Refused(network.SetPeriodicDeadOrAliveStatus(0, true, 0));
  Refused(network.SendUDPPacket(0, nullptr, 1, i));
  Refused(processing.SetNsStatus(true, 7));
  Refused(processing.SetAgcStatus(true, 5));
  Refused(processing.SetEcStatus(true, -1));
  Refused(processing.SetRxNsStatus(0, true, -1));
  // Analog gain control works by moving a microphone level, and received audio has none.
  Refused(processing.SetRxAgcStatus(0, true, kGainAdaptiveAnalog));
  Refused(report.WriteReportToFile(nullptr));
  // ID 15 is reserved in one-byte RTP header extensions. Channel 9 does not exist either, so the
  // row also fixes that the ID is checked before the channel.
  Refused(rtp.SetRTPAudioLevelIndicationStatus(9, true, 15));
  Refused(rtp.GetRemoteCSRCs(0, nullptr));
  Refused(rtp.GetRemoteRTCP_CNAME(0, nullptr));
  // The data of an application-defined RTCP packet comes in whole 32-bit words, and 6 bytes are
  // one and a half.
  Refused(rtp.SendApplicationDefinedRTCPPacket(1, 0, 0, text, 6));
  Refused(rtp.StartRTPDump(0, "none", 2));
  Refused(rtp.InsertExtraRTPPacket(1, 0, false, text, 1500));
  Refused(sync.SetMinimumPlayoutDelay(0, 1001));
  Refused(volume.SetSpeakerVolume(256));
  Refused(volume.SetMicVolume(256));
  Refused(volume.SetChannelOutputVolumeScaling(0, 10.5F));
  // Every ordered comparison with NaN is false, so a check that only asks whether the value is
  // below the minimum or above the maximum would let it through.
  Refused(volume.SetChannelOutputVolumeScaling(0, NAN));

  Expect(ORV_INVALID_INDEX);
  Refused(codec.GetCodec(codec.NumOfCodecs(), record));
  // Cut to 8 bits, 256 would be index 0, a valid codec. The row above is one past the last index.
  Refused(codec.GetCodec(256, record));
  Refused(codec.GetCodec(-1, record));

  Expect(ORV_INVALID_PORT);
  // The port is checked before the channel, as channel 9 does not exist. Cut to 16 bits, 65536
  // would pass as port 0.
  Refused(base.SetLocalReceiver(9, 65536));
  Refused(base.SetLocalReceiver(0, 1234, -2));
  Refused(base.SetSendDestination(0, -1, "127.0.0.1"));
  Refused(base.SetSendDestination(0, 1234, "127.0.0.1", 65536));
  Refused(network.SetSourceFilter(0, 0, -1));

  Expect(ORV_INVALID_IP_ADDRESS);
  Refused(base.SetSendDestination(0, 1234, "nowhere"));
  Refused(network.SetSourceFilter(0, 0, 0, "nowhere"));

  Expect(ORV_INVALID_PACKET_LENGTH);
  Refused(network.ReceivedRTPPacket(1, text, 11));
  Refused(network.ReceivedRTPPacket(1, text, 808));
  Refused(network.ReceivedRTCPPacket(1, text, 3));
  Refused(network.ReceivedRTCPPacket(1, text, 65536));
  Refused(network.SendUDPPacket(0, text, 0, i));

  Expect(ORV_INVALID_PAYLOAD_TYPE);
  // Dynamic payload types start at 96. In the next row 128 is beyond the 7 bits of the field.
  Refused(codec.SetSendCNPayloadType(0, 95, 16000));
  Refused(rtp.InsertExtraRTPPacket(1, 128, false, text, 1));

  Expect(ORV_INVALID_PAYLOAD_FREQUENCY);
  // Comfort noise at 8000 Hz has the fixed payload type 13, so the type 100, accepted as such for
  // 16000 Hz, is refused here for the frequency.
  Refused(codec.SetSendCNPayloadType(0, 100, 8000));

  Expect(ORV_RTP_RTCP_MODULE_ERROR);
  Refused(rtp.SetRTPKeepaliveStatus(0, true, 20, 67));
  Refused(rtp.SetRTPKeepaliveStatus(0, true, 20, 0));
  Refused(rtp.SetRTCP_CNAME(0, nullptr));
  // 256 cut to 8 bits would be 0, the payload type of PCMU.
  Refused(codec.SetRecPayloadType(0, CodecInst{256, "PCMA", 8000, 160, 1, 64000}));

  Expect(ORV_DEVICE_NAME_ERROR);
  // Cut to 16 bits, 65536 would name device 0. SetPlayoutDevice() below gets the same index but
  // reports it under a different code.
  Refused(hardware.GetRecordingDeviceName(65536, text));

  Expect(ORV_AUDIO_SETUP_FAILED);
  Refused(hardware.SetPlayoutDevice(65536));

  Expect(ORV_FILE_ERROR);
  // A bare nullptr would fit both the file name and the stream overload, so the cast picks the one
  // to test.
  Refused(file.StartPlayingFileLocally(0, static_cast<InStream*>(nullptr)));
  Refused(file.StartPlayingFileAsMicrophone(kAllChannels, static_cast<const char*>(nullptr)));
  Refused(file.StartRecordingPlayout(0, static_cast<OutStream*>(nullptr)));
  Refused(file.GetFileDuration("no/such/file", i));
  Refused(file.ConvertWAVToPCM("no/such/file", "no/such/copy"));
  Refused(rtp.StartRTPDump(0, nullptr, kDumpOutgoing));
  Refused(report.WriteReportToFile("no/such/file"));

  Expect(ORV_FILE_SETTING_ERROR);
  Refused(file.StartRecordingMicrophone(&stream, &stereo));

  EXPECT_EQ(Settings(), before);
}

TEST_F(ApiErrors, WrongStateOrUnsupported) {
  InitWithTwoChannels();
  const std::string before = Settings();

  Expect(ORV_INVALID_OPERATION);
  // The device module can be set only before Init; the version test at the end registers the same
  // one on an engine that is not yet running.
  Refused(base.RegisterAudioDeviceModule(*dummyDevice));
  Refused(base.DeRegisterAudioDeviceModule());
  // Channel 1 already has the transport that StartCall gave it, while channel 0 in the next row
  // has none to receive through.
  Refused(network.SetExternalTransport(1, transport));
  Refused(network.ReceivedRTPPacket(0, text, 12));
  Refused(file.ScaleLocalFilePlayout(0, 1));
  Refused(file.GetPlaybackPosition(0, i));

  Expect(ORV_ALREADY_INITIALIZED);
  // InitSucceedsAfterAFailedOne makes the same kind of call before Init, where it is accepted.
  Refused(hardware.SetAudioDeviceLayer(kLayerWindowsWave));

  Expect(ORV_SEND_DESTINATION_MISSING);
  Refused(base.StartSend(0));

  Expect(ORV_RECEIVE_SOCKETS_MISSING);
  Refused(base.StartReceive(0));
  Refused(network.SetSendGQOS(0, true, kGqosBestEffort));

  Expect(ORV_EXTERNAL_TRANSPORT_ENABLED);
  // These calls concern sockets, which a channel with an external transport does not use. The
  // arguments are otherwise plain, so the transport is the only reason left.
  Refused(base.SetLocalReceiver(1, 1234));
  Refused(base.GetLocalReceiver(1, i, i));
  Refused(base.SetSendDestination(1, 1234, "127.0.0.1"));
  Refused(network.EnableIPv6(1));
  Refused(network.SetSourceFilter(1, 0));
  Refused(network.GetSendTOS(1, i, i, b));
  Refused(network.SendUDPPacket(1, text, 1, i));

  Expect(ORV_NOT_SENDING);
  // Event -1 and duration 0 are wrong as well, so the row also fixes that sending is checked
  // before the arguments.
  Refused(dtmf.SendTelephoneEvent(0, -1, true, 0, 0));
  Refused(rtp.SendApplicationDefinedRTCPPacket(0, 0, 0, text, 4));
  Refused(rtp.InsertExtraRTPPacket(0, 0, false, text, 1));
  Refused(network.SendUDPPacket(0, text, 1, i));

  Expect(ORV_ALREADY_SENDING);
  // The SSRC, and below it the first timestamp and sequence number, identify a stream to its
  // receiver, so they are fixed once channel 1 sends.
  Refused(rtp.SetLocalSSRC(1, 5));
  Refused(rtp.SetRTPKeepaliveStatus(1, true, 20, 1));

  Expect(ORV_CHANGE_WHILE_SENDING);
  Refused(sync.SetInitTimestamp(1, 0));
  Refused(sync.SetInitSequenceNumber(1, 0));
  Refused(codec.SetSendCNPayloadType(1, 100, 16000));

  Expect(ORV_ALREADY_PLAYING);
  Refused(codec.SetRecPayloadType(1, pcmu));

  Expect(ORV_NOT_PLAYING);
  Refused(dtmf.PlayDtmfTone(1, 100, 0));
  Refused(dtmf.StartPlayingDtmfTone(1, 0));

  Expect(ORV_SEND_CODEC_ERROR);
  // These settings depend on the send codec, and channel 0 was never given XUNO.
  Refused(codec.SetXUNOInitTargetRate(0, 0));
  Refused(codec.SetXUNOMaxRate(0, 32000));
  Refused(codec.SetXUNOMaxPayloadSize(0, 200));

  Expect(ORV_CANNOT_GET_REC_CODEC);
  // Channel 0 has received no packet, so there is no codec to name, and no remote CNAME further
  // down.
  Refused(codec.GetRecCodec(0, record));

  Expect(ORV_REMOTE_CNAME_ERROR);
  Refused(rtp.GetRemoteRTCP_CNAME(0, text));

  Expect(ORV_APM_ERROR);
  Refused(processing.SetAECMMode(5));
  Refused(processing.SetAgcConfig({32, 9, true}));
  // Metrics cannot be switched on here, so the getters that follow have nothing to report and fail
  // with the same code.
  Refused(processing.SetMetricsStatus(true));
  Refused(processing.GetSpeechMetrics(i, i));
  Refused(processing.GetNoiseMetrics(i, i));
  Refused(processing.GetEchoMetrics(i, i, i, i));
  Refused(report.ResetCallReportStatistics(kAllChannels));
  Refused(rtp.SetRTPAudioLevelIndicationStatus(0, true, 1));

  Expect(ORV_NOT_SUPPORTED);
  Refused(hardware.ResetAudioDevice());
  Refused(hardware.AudioDeviceControl(0, 0, 0));
  Refused(hardware.SetLoudspeakerStatus(true));
  CallEverythingUnsupported();

  EXPECT_EQ(Settings(), before);
}

TEST_F(ApiErrors, EveryCallbackHasOnePlace) {
  InitWithTwoChannels();
  ExpectOnePlace([&] { return base.RegisterOrvaneObserver(callbacks); },
                 [&] { return base.DeRegisterOrvaneObserver(); });
  // Uses channel 0, as the place on channel 1 is taken by the call's own transport.
  ExpectOnePlace([&] { return network.SetExternalTransport(0, transport); },
                 [&] { return network.DeRegisterExternalTransport(0); });
  ExpectOnePlace([&] { return network.RegisterDeadOrAliveObserver(0, callbacks); },
                 [&] { return network.DeRegisterDeadOrAliveObserver(0); });
  ExpectOnePlace([&] { return encryption.RegisterExternalEncryption(0, callbacks); },
                 [&] { return encryption.DeRegisterExternalEncryption(0); });
  ExpectOnePlace([&] { return rtp.RegisterRTPObserver(0, callbacks); },
                 [&] { return rtp.DeRegisterRTPObserver(0); });
  ExpectOnePlace([&] { return rtp.RegisterRTCPObserver(0, callbacks); },
                 [&] { return rtp.DeRegisterRTCPObserver(0); });
  ExpectOnePlace([&] { return processing.RegisterRxVadObserver(0, callbacks); },
                 [&] { return processing.DeRegisterRxVadObserver(0); });
  for (const ProcessingTypes type : {kProcessChannelPlayout, kProcessChannelRecording}) {
    ExpectOnePlace([&] { return media.RegisterExternalMediaProcessing(0, type, callbacks); },
                   [&] { return media.DeRegisterExternalMediaProcessing(0, type); });
  }
}

TEST_F(ApiErrors, ThereAreThirtyTwoChannelsAndTheLowestFreeNumberIsReused) {
  LoopedEngineTest::SetUp();
  // Filling every number in order first leaves no free one, so the next creation must fail and the
  // numbers freed below are the only candidates.
  for (int number = 0; number < base.MaxNumOfChannels(); ++number) {
    ASSERT_EQ(base.CreateChannel(), number);
  }
  EXPECT_EQ(ErrorOf(base.CreateChannel()), ORV_CHANNEL_CREATION_FAILED);
  // Both 31 and 7 are free when the next channel is created. Handing out the number freed first
  // would give 31; the lowest is 7.
  EXPECT_EQ(base.DeleteChannel(31), 0);
  EXPECT_EQ(base.DeleteChannel(7), 0);
  EXPECT_EQ(base.CreateChannel(), 7);
  EXPECT_EQ(base.LastError(), ORV_CHANNEL_CREATION_FAILED) << "success does not clear it";
}

TEST_F(ApiErrors, InitSucceedsAfterAFailedOne) {
  EXPECT_EQ(ErrorOf(hardware.SetAudioDeviceLayer(5)), ORV_INVALID_ARGUMENT);
  ASSERT_EQ(hardware.SetAudioDeviceLayer(kLayerLinuxAlsa), 0);
  // Failing twice with the same code shows that the first attempt leaves nothing behind that
  // changes the second, and CreateChannel() that the engine does not count as initialised.
  EXPECT_EQ(ErrorOf(base.Init()), ORV_CREATION_FAILED);
  EXPECT_EQ(ErrorOf(base.Init()), ORV_CREATION_FAILED);
  EXPECT_EQ(ErrorOf(base.CreateChannel()), ORV_NOT_INITIALIZED);
  InitWithTwoChannels();
}

TEST_F(ApiErrors, EachInterfaceCountsItsOwnReferences) {
  EXPECT_EQ(OrvCodec::GetInterface(nullptr), nullptr);
  // Adds a reference to `codec` beyond the one the fixture holds. Releasing `dtmf` therefore gives
  // 0 at once, while `codec` goes through 1 first.
  EXPECT_EQ(OrvCodec::GetInterface(engine.get()), &codec);
  EXPECT_EQ(dtmf.Release(), 0);
  EXPECT_EQ(codec.Release(), 1);
  EXPECT_EQ(codec.Release(), 0);
  EXPECT_EQ(ErrorOf(codec.Release()), ORV_RELEASE_UNDERFLOW);
  // The refused release must not have taken the count below 0: from 0 this raises it to 1, and the
  // last release brings it back to 0. From -1 that release would already be one too many.
  OrvCodec::GetInterface(engine.get());
  EXPECT_EQ(codec.Release(), 0);
}

TEST_F(ApiErrors, AFailureIsTracedWithItsCode) {
  LoopedEngineTest::SetUp();
  const TraceCapture trace(kTraceError | kTraceApiCall);
  // No channel has been created, so 4 is missing. The call is traced with its argument before the
  // failure, and 8002 is ORV_CHANNEL_NOT_FOUND.
  EXPECT_EQ(base.StartReceive(4), -1);
  EXPECT_NE(trace.WaitFor("StartReceive(channel=4)"), "");
  EXPECT_NE(trace.WaitFor("StartReceive() failed to locate channel (error=8002)"), "");
}

TEST_F(ApiErrors, AMissingChannelIsReportedUnderTheNameOfTheCallThatWasTraced) {
  InitWithTwoChannels();
  const TraceCapture trace(kTraceError | kTraceApiCall | kTraceStream);
  Expect(ORV_CHANNEL_NOT_FOUND);
  CallEverythingWithAChannel(2);
  // This is the report of the helper's last call. Once it has arrived, those of the earlier calls
  // can be read from Lines().
  ASSERT_NE(trace.WaitFor("GetChannelOutputVolumeScaling() failed to locate channel"), "");

  int reports = 0;
  std::string call;
  // `call` keeps the latest line that looks like a traced call, and each report of a missing
  // channel is compared with it. The check thus depends on a call being traced before its failure.
  for (const std::string& line : trace.Lines()) {
    const size_t at = line.find(" failed to locate channel (error=8002)");
    if (at == std::string::npos) {
      // Leaves out what the channels' and the mixers' threads trace meanwhile.
      if (line.find("(error=") == std::string::npos && line.find("::") == std::string::npos) {
        call = line;
      }
      continue;
    }
    // Two calls report without the parentheses.
    const size_t end = line.compare(at - 2, 2, "()") == 0 ? at - 2 : at;
    // Takes the last word before the message. In "StartReceive() failed to locate channel", `at`
    // is the space after the parentheses and `end` is two characters earlier, which leaves
    // "StartReceive". The check below then looks for " StartReceive(", so a longer name that
    // merely ends the same way does not match.
    const size_t begin = line.find_last_of(' ', end - 1) + 1;
    EXPECT_THAT(call, HasSubstr(" " + line.substr(begin, end - begin) + "(")) << line;
    ++reports;
  }
  // Without a minimum the loop would also pass if the message changed and no line matched. The
  // helper makes 123 calls.
  EXPECT_GT(reports, 100);
}

TEST_F(ApiErrors, RefusedExternalAudioIsTracedInTheOrderOfItsChecks) {
  InitWithTwoChannels();
  const TraceCapture trace(kTraceError);
  // Both the length and the delay are wrong, and the size is what must be reported. The second
  // call corrects the length, which brings out the delay.
  EXPECT_EQ(ErrorOf(media.ExternalRecordingInsertData(audio, 170, 16000, -1)),
            ORV_INVALID_ARGUMENT);
  EXPECT_NE(trace.WaitFor("SetExternalRecordingStatus() invalid buffer size (error=8005)"), "");
  EXPECT_EQ(ErrorOf(media.ExternalRecordingInsertData(audio, 160, 16000, -1)),
            ORV_INVALID_ARGUMENT);
  EXPECT_NE(trace.WaitFor("SetExternalRecordingStatus() invalid delay) (error=8005)"), "");
  EXPECT_EQ(ErrorOf(media.ExternalPlayoutGetData(audio, 44100, 0, i)), ORV_INVALID_ARGUMENT);
  EXPECT_NE(trace.WaitFor("ExternalPlayoutGetData() invalid sample rate (error=8005)"), "");
}

TEST_F(ApiErrors, TheVersionNamesEveryModuleEvenBeforeInit) {
  ASSERT_EQ(base.RegisterAudioDeviceModule(*dummyDevice), 0);
  ASSERT_EQ(base.GetVersion(text), 0);
  // The text must begin with the engine and end with SPLIB. The three modules joined in one string
  // must also follow one another directly, in that order.
  EXPECT_THAT(text, AllOf(StartsWith("Orvane 4.1.0\nBuild: "), HasSubstr("\nAudioDevice 1.1.0\n"),
                          HasSubstr("\nModule RTP RTCP 1.3.0\nAudio Conference Mixer Module "
                                    "1.1.0\nAudioProcessing 1.0.0\n"),
                          HasSubstr("\nAudioCodingModule 1.3.0\n"), EndsWith("\nSPLIB\t1.2.0\n")));
}

}  // namespace
}  // namespace kavrel::test
