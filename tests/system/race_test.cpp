// The API used from many threads at once while calls run. The sanitizers are the main judges; these
// tests add that nothing hangs, nothing is left behind and the call survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <list>
#include <memory>
#include <optional>
#include <thread>

#include "support/files.h"
#include "support/ports.h"
#include "support/speech.h"
#include "support/wait.h"
#include "system/listening.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr int kBlock = 160;
// The call that the tests expect to survive; other channels come and go beside it.
constexpr int kChannel = 0;

/// Every kind of callback. Each uses the API as far as a callback may.
class Callbacks : public OrvaneObserver,
                  public OrvDeadOrAliveObserver,
                  public OrvRTPObserver,
                  public OrvRTCPObserver,
                  public OrvRxVadObserver,
                  public OrvMediaProcessor,
                  public Encryption {
 public:
  explicit Callbacks(const TestEngine& engine) : _engine(engine) {}

  // DeRegister has to undo each registration made here, or the engine would keep a pointer to an
  // object that its owner then frees.
  void Register(int channel) {
    // Refused registrations are part of the race.
    static_cast<void>(_engine.base.RegisterOrvaneObserver(*this));
    static_cast<void>(_engine.network.RegisterDeadOrAliveObserver(channel, *this));
    static_cast<void>(_engine.rtp.RegisterRTPObserver(channel, *this));
    static_cast<void>(_engine.rtp.RegisterRTCPObserver(channel, *this));
    static_cast<void>(_engine.processing.RegisterRxVadObserver(channel, *this));
    static_cast<void>(_engine.encryption.RegisterExternalEncryption(channel, *this));
    for (const ProcessingTypes type : kTypes) {
      static_cast<void>(_engine.media.RegisterExternalMediaProcessing(channel, type, *this));
    }
  }

  /// Whether every call succeeded, so that the object may be destroyed.
  bool DeRegister(int channel) {
    // The results are gathered with |= instead of returning at the first failure, so that one
    // refusal does not leave the later callbacks registered. The sum is 0 only if each call
    // returned 0.
    int result = _engine.base.DeRegisterOrvaneObserver();
    result |= _engine.network.DeRegisterDeadOrAliveObserver(channel);
    result |= _engine.rtp.DeRegisterRTPObserver(channel);
    result |= _engine.rtp.DeRegisterRTCPObserver(channel);
    result |= _engine.processing.DeRegisterRxVadObserver(channel);
    result |= _engine.encryption.DeRegisterExternalEncryption(channel);
    for (const ProcessingTypes type : kTypes) {
      result |= _engine.media.DeRegisterExternalMediaProcessing(channel, type);
    }
    return result == 0;
  }

  int Calls() const { return _calls; }

  void CallbackOnError(int channel, int) override { UseApi(channel); }
  void OnPeriodicDeadOrAlive(int channel, bool) override { UseApi(channel); }
  void OnIncomingCSRCChanged(int channel, unsigned, bool) override { UseApi(channel); }
  void OnIncomingSSRCChanged(int channel, unsigned) override { UseApi(channel); }
  void OnApplicationDataReceived(int channel, unsigned char, unsigned, const unsigned char*,
                                 unsigned short) override {
    UseApi(channel);
  }
  void OnRxVad(int channel, int) override { UseApi(channel); }
  void Process(int channel, ProcessingTypes, int16_t[], int, int, bool) override {
    UseApi(channel);
  }
  // Passes the bytes on unchanged, so that the call keeps working with this cipher in place. The
  // copy returns the end of what it wrote, so `*done` becomes `size`. The other three directions
  // come here too, and each counts as one call.
  void Encrypt(int channel, unsigned char* in, unsigned char* out, int size, int* done) override {
    *done = static_cast<int>(std::copy_n(in, size, out) - out);
    UseApi(channel);
  }
  void Decrypt(int channel, unsigned char* in, unsigned char* out, int size, int* done) override {
    Encrypt(channel, in, out, size, done);
  }
  void EncryptRTCP(int channel, unsigned char* in, unsigned char* out, int size,
                   int* done) override {
    Encrypt(channel, in, out, size, done);
  }
  void DecryptRTCP(int channel, unsigned char* in, unsigned char* out, int size,
                   int* done) override {
    Encrypt(channel, in, out, size, done);
  }

 private:
  // Shared by Register and DeRegister, so that both cover the same processing points.
  static constexpr ProcessingTypes kTypes[] = {kProcessChannelPlayout, kProcessMixedPlayout,
                                               kProcessChannelRecording, kProcessMixedRecording};

  // Calls back into the engine from inside its own callback. A lock that the engine held across
  // the callback, and that one of these calls needs, could show up here as a hang or as a
  // sanitizer report. The results go into locals, so callbacks on several threads share only the
  // counter and the engine.
  void UseApi(int channel) {
    ++_calls;
    // A callback may name a channel below 0, which belongs to no single call; -1 becomes 0 here,
    // so the calls below still reach a real channel.
    channel = std::max(channel, kChannel);
    CodecInst codec;
    RTCPStatistics stats;
    NetworkStatistics network;
    unsigned value = 0;
    // Refusals are part of the race.
    static_cast<void>(_engine.codec.GetSendCodec(channel, codec));
    static_cast<void>(_engine.codec.GetRecCodec(channel, codec));
    static_cast<void>(_engine.rtp.GetRTCPStatistics(channel, stats));
    static_cast<void>(_engine.jitter.GetNetworkStatistics(channel, network));
    static_cast<void>(_engine.sync.GetPlayoutTimestamp(channel, value));
    static_cast<void>(_engine.volume.GetSpeechOutputLevel(channel, value));
    // The one setter among the calls. A scaling of 1 leaves the level alone, so that IsAlive can
    // still hear the speech.
    static_cast<void>(_engine.volume.SetChannelOutputVolumeScaling(channel, 1));
  }

  const TestEngine& _engine;
  // Atomic because the engine's threads count while the test's thread reads.
  std::atomic<int> _calls = 0;
};

/// Repeats an action on a thread of its own while it exists.
class Repeater {
 public:
  // The thread starts here and holds `this`, so a Repeater must not move. Its jthread's destructor
  // asks it to stop and joins it, which waits for the action in hand to return.
  explicit Repeater(std::function<void(int round)> action)
      : _thread([this, action = std::move(action)](const std::stop_token& stop) {
          // The count rises after the action has returned, so Rounds tells how many turns are
          // finished.
          for (; !stop.stop_requested(); ++_rounds) {
            action(_rounds);
            // The engine's locks are not fair, and an application does not spin on them.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}

  int Rounds() const { return _rounds; }

 private:
  // Declared before the thread, so that it is initialised before the thread uses it and is
  // destroyed only after the join.
  std::atomic<int> _rounds = 0;
  std::jthread _thread;
};

enum class Media {
  kExternal,   ///< The test's threads move audio and packets, and time runs fast.
  kCoreAudio,  ///< The engine's own threads do, over the card and UDP in real time.
  kWave,
};

/// An engine whose channels each talk to themselves. Calls may fail here, as another thread may
/// just have taken their channel away.
class Race : public testing::TestWithParam<Media> {
 protected:
  void SetUp() override {
    _engine = std::make_unique<TestEngine>();
    _listener = std::make_unique<Callbacks>(Engine());
    _codecs = SendCodecs(Engine());
    WriteFile(_directory.Path("speech"), ToPcm(_speech));
    if (GetParam() == Media::kExternal) {
      // The clock has to exist before the threads below start, as Record advances it.
      _clock.emplace();
      Engine().Must(Engine().base.RegisterAudioDeviceModule(*Engine().dummyDevice));
      Engine().Must(Engine().media.SetExternalRecordingStatus(true));
      Engine().Must(Engine().media.SetExternalPlayoutStatus(true));
      // Recording, delivery and playout each get a thread, as they would with a real device and a
      // socket. They start before Init, so their first calls may be refused; they ignore the
      // results.
      _mediaThreads.emplace_back([this](int round) { Record(round); });
      _mediaThreads.emplace_back([this](int) { Deliver(); });
      _mediaThreads.emplace_back([this](int) { Play(); });
    } else {
      const bool wave = GetParam() == Media::kWave;
      ASSERT_EQ(Engine().hardware.SetAudioDeviceLayer(wave ? kLayerWindowsWave : kLayerWindowsCore),
                0);
    }
    Engine().Must(Engine().base.Init());
    // The tests rely on the first call having the number kChannel, so this is checked before they
    // begin.
    ASSERT_EQ(StartCall(0), kChannel);
  }

  void TearDown() override {
    // The media threads use the engine, so they are joined before it is destroyed. The counts come
    // last, when whatever the engine opened should be closed again.
    _mediaThreads.clear();
    _engine.reset();
    // A thread that has finished its work may take a moment to disappear, so this count is
    // awaited. The handles are compared after that.
    EXPECT_TRUE(WaitUntil([&] { return win32::RunningThreadCount() == _threadsBefore; }));
    EXPECT_EQ(win32::OpenHandleCount(), _handlesBefore);
    EXPECT_EQ(win32::OpenComCount(), 0);
  }

  const TestEngine& Engine() const { return *_engine; }

  /// Runs the actions side by side, the first on this thread, until each has had `rounds` turns.
  static void RunTogether(int rounds, const std::vector<std::function<void(int)>>& actions) {
    // The list builds each Repeater in its own node, as they can't be moved. `actions` must hold
    // at least one entry, the one for this thread. The threads stop and are joined when the list
    // goes out of scope, so none of them outlives this call.
    const std::list<Repeater> threads(actions.begin() + 1, actions.end());
    const auto behind = [&](const Repeater& thread) { return thread.Rounds() < rounds; };
    // The first action goes on past its share while another thread is behind: if it has had its 75
    // turns and one thread only 60, it runs rounds 75, 76 and so on until that thread has caught
    // up. This way the slowest action still has company for its last turns.
    for (int round = 0; round < rounds || std::ranges::any_of(threads, behind); ++round) {
      actions.front()(round);
    }
  }

  int StartCall(int round) {
    const TestEngine& e = Engine();
    const int channel = e.base.CreateChannel();
    if (GetParam() == Media::kExternal) {
      // The transport queues what the channel sends, and Deliver hands it back to the same
      // channel.
      static_cast<void>(e.network.SetExternalTransport(channel, _transport));
    } else {
      // The channel sends to the port it listens on, so it hears itself.
      const int port = FreePortPair();
      static_cast<void>(e.base.SetLocalReceiver(channel, port, kDefaultPort, kLoopback));
      static_cast<void>(e.base.SetSendDestination(channel, port, kLoopback));
    }
    // Refusals are part of the race.
    static_cast<void>(e.codec.SetSendCodec(channel, _codecs[round % _codecs.size()]));
    static_cast<void>(e.network.SetPacketTimeoutNotification(channel, true, 1));
    static_cast<void>(e.network.SetPeriodicDeadOrAliveStatus(channel, true, 1));
    static_cast<void>(e.base.StartReceive(channel));
    static_cast<void>(e.base.StartPlayout(channel));
    static_cast<void>(e.base.StartSend(channel));
    return channel;
  }

  /// Whether speech comes round on the channel.
  bool IsAlive(int channel) const {
    // Polls that read 500, 510 and, after a change of codec, 3 lower this to 3, and the call then
    // counts as alive from 24 packets on, if it is loud enough. Without the minimum, the wait
    // would go on until the new count had passed the old one.
    int fewestPackets = INT_MAX;  // The count restarts with a new codec.
    return WaitUntil([&] {
      RTCPStatistics stats = {};
      unsigned level = 0;
      // A refusal leaves the counts at 0.
      static_cast<void>(Engine().rtp.GetRTCPStatistics(channel, stats));
      static_cast<void>(Engine().volume.GetSpeechOutputLevelFullRange(channel, level));
      // Done before the sum below, so that 20 is never added to INT_MAX. It also means that the
      // first poll can't succeed: packets have to arrive while this waits.
      fewestPackets = std::min(fewestPackets, stats.packetsReceived);
      return stats.packetsReceived > fewestPackets + 20 && level > 1000;
    });
  }

  /// A short call that is deleted in full flow, with its callbacks still registered.
  void MakeAndDeleteChannel(int round) {
    const int channel = StartCall(round);
    // `_listener` is shared by all rounds and is destroyed after the engine, so the channel can go
    // with its callbacks still registered.
    static_cast<void>(Engine().network.RegisterDeadOrAliveObserver(channel, *_listener));
    // The channel may already be gone.
    static_cast<void>(Engine().rtp.RegisterRTPObserver(channel, *_listener));
    static_cast<void>(Engine().media.RegisterExternalMediaProcessing(
        channel, kProcessChannelPlayout, *_listener));
    // The pause runs from 0 to 24 ms with the round, so that the deletion meets the call at
    // different stages of its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 25));
    static_cast<void>(Engine().base.DeleteChannel(channel));
  }

  /// The object is freed straight after its deregistration, so a late call is a use after free.
  void SwapCallbacks(int round) {
    auto callbacks = std::make_unique<Callbacks>(Engine());
    callbacks->Register(kChannel);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 12));
    const bool released = callbacks->DeRegister(kChannel);
    callbackCalls += callbacks->Calls();
    // If a deregistration was refused, for example because the channel was gone, the engine may
    // still hold a pointer to the object. It is then kept until the fixture goes, which is after
    // the engine.
    if (!released) _mayStillBeCalled.push_back(std::move(callbacks));
  }

  void ReadReports(int round) const {
    const TestEngine& e = Engine();
    // Takes turns between the lasting call on channel 0 and the numbers 1 and 2, whose channels
    // may come or go during the calls below.
    const int channel = round % 3;
    StatValue roundTrip;
    JitterStatistics jitter;
    RTCPStatistics stats;
    int number = 0;
    unsigned value = 0;
    char text[kVersionTextSize];
    // Refusals are part of the race.
    static_cast<void>(e.report.WriteReportToFile(_directory.Path("report").c_str()));
    static_cast<void>(e.report.GetRoundTripTimeSummary(channel, roundTrip));
    static_cast<void>(e.report.GetDeadOrAliveSummary(channel, number, number));
    static_cast<void>(e.jitter.GetJitterStatistics(channel, jitter));
    static_cast<void>(e.rtp.GetRTCPStatistics(channel, stats));
    static_cast<void>(e.rtp.GetRTPStatistics(channel, value, value, value));
    static_cast<void>(e.rtp.GetRemoteRTCPData(channel, value, value, value, value, &value));
    static_cast<void>(e.rtp.GetRemoteRTCP_CNAME(channel, text));
    static_cast<void>(e.sync.GetDelayEstimate(channel, number));
    static_cast<void>(e.sync.GetPlayoutBufferSize(number));
    static_cast<void>(e.volume.GetMicVolume(value));
    static_cast<void>(e.volume.GetSpeakerVolume(value));
    static_cast<void>(e.hardware.GetCPULoad(number));
    static_cast<void>(e.hardware.GetPlayoutDeviceName(0, text));
    static_cast<void>(e.base.GetVersion(text));
  }

  void ChangeSettings(int round) const {
    const TestEngine& e = Engine();
    const int channel = round % 3;
    // Rounds 0 to 2 switch things on for channels 0, 1 and 2, rounds 3 to 5 switch them off again,
    // and so on.
    const bool on = round / 3 % 2 == 0;
    // Refusals are part of the race.
    static_cast<void>(e.codec.SetSendCodec(channel, _codecs[round / 3 % _codecs.size()]));
    static_cast<void>(e.codec.SetVADStatus(channel, on));
    static_cast<void>(e.rtp.SetFECStatus(channel, on));
    static_cast<void>(e.rtp.SendApplicationDefinedRTCPPacket(channel, 1, 2, "data", 4));
    static_cast<void>(e.rtp.InsertExtraRTPPacket(channel, 77, false, "data", 4));
    // Either echo mode may be the last one left on, which is why the test that uses this switches
    // both off before it listens.
    static_cast<void>(
        e.processing.SetEcStatus(on, round % 4 == 0 ? kEchoMobileControl : kEchoFullCanceller));
    static_cast<void>(e.processing.SetNsStatus(on));
    static_cast<void>(e.processing.SetAgcStatus(on));
    static_cast<void>(e.processing.SetRxNsStatus(channel, on));
    static_cast<void>(e.processing.SetRxAgcStatus(channel, on));
    static_cast<void>(e.processing.SetTypingDetectionStatus(on));
    static_cast<void>(e.volume.SetOutputVolumePan(channel, 1, on ? 0.5F : 1));
    static_cast<void>(e.volume.SetSpeakerVolume(kMaxVolume));
    static_cast<void>(e.base.SetTesvaPlayoutMode(channel, on ? kTesvaStreaming : kTesvaNormal));
    // Round 0 sends the event out of band and round 50 in band. More of them would cover the
    // speech with tones.
    if (round % 50 == 0)
      static_cast<void>(e.dtmf.SendTelephoneEvent(channel, 1, round % 100 == 0, 100, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  void UseFiles(int round) const {
    const TestEngine& e = Engine();
    // Runs from -1 to 1, so a number below the first channel is tried as well.
    const int channel = round % 3 - 1;
    const std::string speech = _directory.Path("speech");
    // Refusals are part of the race.
    static_cast<void>(e.file.StartPlayingFileAsMicrophone(channel, speech.c_str(), true, true));
    static_cast<void>(e.file.StartPlayingFileLocally(channel, speech.c_str()));
    static_cast<void>(e.file.StartRecordingPlayout(channel, _directory.Path("playout").c_str()));
    static_cast<void>(e.file.StartRecordingMicrophone(_directory.Path("microphone").c_str()));
    // Start and stop take the same parity, so the dump that was begun is the one that is ended,
    // and the two directions alternate between rounds.
    static_cast<void>(e.rtp.StartRTPDump(channel, _directory.Path("dump").c_str(), round % 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 12));
    static_cast<void>(e.rtp.StopRTPDump(channel, round % 2));
    static_cast<void>(e.file.StopRecordingMicrophone());
    static_cast<void>(e.file.StopRecordingPlayout(channel));
    static_cast<void>(e.file.StopPlayingFileLocally(channel));
    static_cast<void>(e.file.StopPlayingFileAsMicrophone(channel));
  }

  void StopAndStart(int round) const {
    const TestEngine& e = Engine();
    // Channel 0 is the lasting call, and channel 1 is often one that another thread is just making
    // or deleting.
    const int channel = round % 2;
    static_cast<void>(e.base.StopSend(channel));
    static_cast<void>(e.base.StopPlayout(channel));
    static_cast<void>(e.base.StopReceive(channel));
    static_cast<void>(e.base.StartReceive(channel));
    static_cast<void>(e.base.StartPlayout(channel));
    static_cast<void>(e.base.StartSend(channel));
    // Rounds 0, 4 and 8 select the playout device anew, rounds 2, 6 and 10 the recording device,
    // so a switch falls between the restarts of the channels.
    if (round % 4 == 0) static_cast<void>(e.hardware.SetPlayoutDevice(0));
    if (round % 4 == 2) static_cast<void>(e.hardware.SetRecordingDevice(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 25));
  }

  // Adds up the calls to the objects of SwapCallbacks only; those to `_listener` are not in it.
  std::atomic<int> callbackCalls = 0;

 private:
  void Record(int round) {
    // Each block of 10 ms moves the clock by 10 ms, but a Repeater rests only 200 microseconds
    // between turns, so time can run many times faster than real time.
    _clock->Advance(10);
    // The 48,000 samples hold 300 whole blocks, so round 300 starts over at 0 and a block never
    // reaches past the end. The cast comes first, so that the product can't overflow an int.
    const size_t at = static_cast<size_t>(round) * kBlock % _speech.size();
    static_cast<void>(Engine().media.ExternalRecordingInsertData(&_speech[at], kBlock, kRateHz, 0));
  }

  void Deliver() {
    for (WirePacket packet : _transport.Take()) {
      const auto size = static_cast<unsigned>(packet.size);
      if (packet.rtcp) {
        // The channel may have been deleted since it sent the packet; the refusal is ignored.
        static_cast<void>(
            Engine().network.ReceivedRTCPPacket(packet.channel, packet.bytes.data(), size));
      } else {
        static_cast<void>(
            Engine().network.ReceivedRTPPacket(packet.channel, packet.bytes.data(), size));
      }
    }
  }

  void Play() const {
    int16_t block[kBlock];
    int length = 0;
    // The samples are dropped. The pull is what counts, as it makes the engine play out its
    // channels.
    static_cast<void>(Engine().media.ExternalPlayoutGetData(block, kRateHz, 0, length));
  }

  // These two are read while the fixture is constructed, before SetUp creates the engine, so they
  // are the level that TearDown has to find again.
  const int _threadsBefore = win32::RunningThreadCount();
  const int _handlesBefore = win32::OpenHandleCount();
  const TempDir _directory;
  const Samples _speech = Speech(kRateHz, 3);
  std::vector<CodecInst> _codecs;
  // The order from here on matters, as members are destroyed in reverse: first the media threads,
  // then the engine, then the callbacks, the transport and the clock that these two use.
  std::optional<win32::SteppedClock> _clock;
  QueueingTransport _transport;
  std::unique_ptr<Callbacks> _listener;
  std::vector<std::unique_ptr<Callbacks>> _mayStillBeCalled;
  std::unique_ptr<TestEngine> _engine;
  std::list<Repeater> _mediaThreads;
};

TEST_P(Race, ChannelsObserversAndReportsComeAndGoBesideALiveCall) {
  ASSERT_TRUE(IsAlive(kChannel));
  // 75 rounds go three times through each of the 25 pauses in MakeAndDeleteChannel. The second
  // thread is 5 rounds ahead, so the two do not delete in step.
  RunTogether(75, {[&](int round) { MakeAndDeleteChannel(round); },
                   [&](int round) { MakeAndDeleteChannel(round + 5); },
                   [&](int round) { SwapCallbacks(round); }, [&](int round) { ReadReports(round); },
                   [&](int round) { ReadReports(round + 1); }});
  EXPECT_GT(callbackCalls, 0);
  EXPECT_TRUE(IsAlive(kChannel));
  // The number 1 is given out again only if the channel that last had it was fully released.
  EXPECT_EQ(Engine().base.CreateChannel(), kChannel + 1);
}

TEST_P(Race, SettingsFilesAndDevicesChangeUnderLiveCalls) {
  RunTogether(75, {[&](int round) { MakeAndDeleteChannel(round); },
                   [&](int round) { SwapCallbacks(round); }, [&](int round) { ReadReports(round); },
                   [&](int round) { ChangeSettings(round); }, [&](int round) { UseFiles(round); },
                   [&](int round) { StopAndStart(round); }});
  // Echo control would silence a call to oneself, and L16 with redundancy is too long to inject.
  EXPECT_EQ(Engine().processing.SetEcStatus(false, kEchoFullCanceller), 0);
  EXPECT_EQ(Engine().processing.SetEcStatus(false, kEchoMobileControl), 0);
  // ChangeSettings may have left any of these on, depending on its last round.
  EXPECT_EQ(Engine().rtp.SetFECStatus(kChannel, false), 0);
  EXPECT_TRUE(IsAlive(kChannel));
}

TEST_P(Race, TerminateCutsThroughEverything) {
  const auto restart = [&](int round) {
    // 7 and 60 have no common factor, so the 25 rounds all pause differently: 0, 7, 14 up to 56
    // ms, then 3 for round 9. Terminate thus cuts into the other threads' work at varying points.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7 % 60));
    EXPECT_EQ(Engine().base.Terminate(), 0);
    EXPECT_EQ(Engine().base.Init(), 0);
    // Another thread may create a channel first, so this call need not get the number kChannel.
    StartCall(round);
  };
  RunTogether(25, {restart, [&](int round) { MakeAndDeleteChannel(round); },
                   [&](int round) { SwapCallbacks(round); }, [&](int round) { ReadReports(round); },
                   [&](int round) { ChangeSettings(round); }, [&](int round) { UseFiles(round); },
                   [&](int round) { StopAndStart(round); }});
  // The other threads are joined by now, so this restart has the engine to itself and its call
  // gets the number that is checked below.
  restart(0);
  EXPECT_TRUE(IsAlive(kChannel));
}

std::string NameOfMedia(const testing::TestParamInfo<Media>& test) {
  // Indexed by the enumerator's value, so the names have to keep the order of Media.
  constexpr const char* kNames[] = {"External", "CoreAudio", "Wave"};
  return kNames[static_cast<int>(test.param)];
}

INSTANTIATE_TEST_SUITE_P(, Race, testing::Values(Media::kExternal, Media::kCoreAudio, Media::kWave),
                         NameOfMedia);

}  // namespace
}  // namespace kavrel::test
