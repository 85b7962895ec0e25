// The engine on the simulated sound card and a stepped clock.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "looped_engine.h"
#include "support/files.h"
#include "support/measures.h"
#include "support/wait.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using testing::Each;

// The mutex and the atomic counter let a test poll while a callback arrives on another thread.
// Codes are never cleared, so Saw() answers for the whole test and not for its last step.
struct Events : OrvaneObserver, OrvDeadOrAliveObserver {
  void CallbackOnError(int /*channel*/, int code) override {
    const std::lock_guard lock(mutex);
    codes.push_back(code);
  }
  void OnPeriodicDeadOrAlive(int /*channel*/, bool /*alive*/) override { ++samples; }

  bool Saw(int code) {
    const std::lock_guard lock(mutex);
    return std::ranges::count(codes, code) > 0;
  }

  std::mutex mutex;
  std::vector<int> codes;
  std::atomic<int> samples = 0;
};

/// What must outlive the engine.
struct Surroundings {
  win32::SteppedClock clock;
  win32::SoundCard card;
  CollectingTransport transport;
  Events events;
  Samples speaker;
};

// Bases are built in the order listed and destroyed in reverse, so the clock, the card and the
// observers exist before the engine and are still there while it shuts down. Swapping the two
// would break that.
class DeviceTest : public testing::Test, protected Surroundings, protected TestEngine {
 protected:
  // The tests name both channels by the literals 0 and 1, so none may be created before this. A
  // failed ASSERT returns from Init() alone, and the test goes on.
  void Init() {
    ASSERT_EQ(base.RegisterOrvaneObserver(events), 0);
    ASSERT_EQ(base.Init(), 0);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(network.SetExternalTransport(base.CreateChannel(), transport), 0);
    }
  }

  void Advance(uint32_t ms) { clock.Advance(ms, win32::kAudioThreads); }

  /// The process thread sleeps in real time, so it is given that as well.
  bool AdvanceUntil(const std::function<bool()>& condition) {
    // Every poll steps the clock by 20 ms before it asks, so the simulated time that passes
    // depends on the number of polls. Whatever the condition does, such as pressing a key, is
    // repeated with each one.
    return WaitUntil([&] {
      Advance(20);
      return condition();
    });
  }

  Samples Heard(uint32_t ms) {
    speaker.clear();
    card.ListenAtSpeaker([&](std::span<const int16_t> samples, win32::SoundFormat) {
      speaker.insert(speaker.end(), samples.begin(), samples.end());
    });
    Advance(ms);
    // Detached before returning, so that later steps add nothing to speaker. The samples stay in
    // the card's layout; for stereo the caller separates the sides with ChannelOf().
    card.ListenAtSpeaker(nullptr);
    return speaker;
  }

  // Infers the state from a refusal: the setting cannot be changed while the device is open.
  // Passing false alters nothing when it succeeds, unless the test has turned external audio on
  // before.
  bool MicrophoneIsOpen() { return media.SetExternalRecordingStatus(false) == -1; }
  bool SpeakerIsOpen() { return media.SetExternalPlayoutStatus(false) == -1; }
};

TEST_F(DeviceTest, DevicesRunWhileAnyoneNeedsThem) {
  Init();
  for (const int channel : {0, 1}) {
    ASSERT_EQ(base.StartPlayout(channel), 0);
    ASSERT_EQ(base.StartSend(channel), 0);
  }
  MemoryStream recording;
  ASSERT_EQ(file.StartRecordingMicrophone(&recording), 0);
  ASSERT_EQ(base.StopPlayout(0), 0);
  ASSERT_EQ(base.StopSend(0), 0);
  EXPECT_TRUE(SpeakerIsOpen());
  // Channel 1 still plays and sends, so the deletion itself must release both devices. It was the
  // last to play, which closes the speaker; the microphone stays open for the recording alone.
  ASSERT_EQ(base.DeleteChannel(1), 0);
  EXPECT_FALSE(SpeakerIsOpen());
  EXPECT_TRUE(MicrophoneIsOpen());
  Advance(200);
  ASSERT_EQ(file.StopRecordingMicrophone(), 0);
  EXPECT_FALSE(MicrophoneIsOpen());
  EXPECT_GT(recording.bytes.size(), 3200U);
}

TEST_F(DeviceTest, AMicrophoneThatDoesNotStartLeavesNothingRunning) {
  Init();
  card.Change([](auto& setup) { setup.microphones[0].unplugged = true; });
  EXPECT_EQ(ErrorOf(base.StartSend(0)), ORV_AUDIO_DEVICE_MODULE_ERROR);
  MemoryStream recording;
  EXPECT_EQ(file.StartRecordingMicrophone(&recording), -1);
  // A failed start that kept its recording would let this stop succeed.
  EXPECT_EQ(file.StopRecordingMicrophone(), -1) << "it has been stopped already";
}

TEST_F(DeviceTest, InitCanBeRepeatedWhicheverSystemCallFailed) {
  const int handles = win32::OpenHandleCount();
  int failures = 0;
  // Round nth makes the nth system call within Init() fail, and the loop ends with the first round
  // that has no such call left. Init() may get by without the call that failed, so failures counts
  // only the rounds in which it returned an error.
  for (int nth = 1;; ++nth) {
    {
      const win32::FailingCalls failing(win32::FailingCalls::kAnyCall, nth);
      failures += base.Init() != 0;
      if (failing.Failed().empty()) break;
    }
    ASSERT_EQ(base.Init(), 0) << nth;
    base.Terminate();
  }
  // The break leaves the engine initialised by the last round, and its handles would spoil the
  // count below.
  base.Terminate();
  EXPECT_GT(failures, 1);
  EXPECT_LE(win32::OpenHandleCount(), handles);
}

TEST_F(DeviceTest, VolumesAndNamesReachTheCard) {
  ASSERT_EQ(hardware.SetAudioDeviceLayer(kLayerWindowsWave), 0);
  Init();
  int number = 0;
  ASSERT_EQ(hardware.GetAudioDeviceLayer(number), 0);
  EXPECT_EQ(number, kLayerWindowsWave);
  ASSERT_EQ(hardware.GetNumOfPlayoutDevices(number), 0);
  EXPECT_EQ(number, 1);
  char name[kDeviceNameSize];
  ASSERT_EQ(hardware.GetRecordingDeviceName(0, name), 0);
  EXPECT_STREQ(name, "Simulated microphone");

  // The levels run to 255 and the card's volume to 1: 51 / 255 = 0.2 and 204 / 255 = 0.8.
  ASSERT_EQ(volume.SetSpeakerVolume(51), 0);
  ASSERT_EQ(volume.SetMicVolume(204), 0);
  ASSERT_EQ(volume.SetSystemInputMute(true), 0);
  const win32::SoundCardSetup state = card.State();
  EXPECT_NEAR(state.speakers[0].volume, 0.2, 0.001);
  EXPECT_NEAR(state.microphones[0].volume, 0.8, 0.001);
  EXPECT_TRUE(state.microphones[0].muted && !state.speakers[0].muted);
  unsigned int level = 0;
  ASSERT_EQ(volume.GetMicVolume(level), 0);
  EXPECT_EQ(level, 204U);
}

TEST_F(DeviceTest, APannedLocalToneComesFromOneSideAndIsFoldedForMono) {
  Init();
  EXPECT_EQ(ErrorOf(volume.SetOutputVolumePan(0, 1.5F, 0.5F)), ORV_INVALID_ARGUMENT);
  // NAN compares false with both limits, so a check for values below 0 or above 1 would let it
  // through.
  EXPECT_EQ(ErrorOf(volume.SetOutputVolumePan(kAllChannels, 1, NAN)), ORV_INVALID_ARGUMENT);
  ASSERT_EQ(volume.SetOutputVolumePan(kAllChannels, 0, 0.5F), 0);
  ASSERT_EQ(base.StartPlayout(0), 0);
  ASSERT_EQ(dtmf.StartPlayingDtmfTone(1, 0), 0);
  EXPECT_EQ(ErrorOf(dtmf.StartPlayingDtmfTone(2, 0)), ORV_DTMF_TONE_REFUSED);
  Advance(100);
  const Samples stereo = Heard(100);
  EXPECT_THAT(ChannelOf(stereo, 0), Each(0));
  EXPECT_NEAR(ToneAmplitude(ChannelOf(stereo, 1), 1209, 48000), 16141 / 2.0, 400);

  ASSERT_EQ(base.StopPlayout(0), 0);
  ASSERT_EQ(media.SetExternalPlayoutStatus(true), 0);
  Samples mono(1600);
  // Each call yields 10 ms, 160 samples at 16 kHz, so ten calls fill the buffer. The assertion on
  // length also keeps the loop moving and within mono.
  for (int at = 0, length = 0; at < 1600; at += length) {
    ASSERT_EQ(media.ExternalPlayoutGetData(&mono[at], 16000, 0, length), 0);
    ASSERT_EQ(length, 160);
  }
  // Folding averages the two sides: (0 + 0.5) / 2 leaves a quarter of 16141, about 4035.
  EXPECT_NEAR(ToneAmplitude(mono, 1209, 16000), 16141 / 4.0, 200);
}

TEST_F(DeviceTest, ARateThatCannotBeConvertedGivesSilenceBothWays) {
  card.Change([](auto& setup) {
    setup.speakers[0].formats = setup.microphones[0].formats = {{96000, 1}};
  });
  Init();
  ASSERT_EQ(codec.SetSendCodec(0, Codec("L16", 16000)), 0);
  ASSERT_EQ(base.StartSend(0), 0);
  ASSERT_EQ(base.StartPlayout(0), 0);
  ASSERT_EQ(dtmf.StartPlayingDtmfTone(1, 0), 0);
  card.FeedMicrophone(Tone(1000, 96000, 96000, 8000));
  EXPECT_THAT(Heard(200), Each(0));

  // From 96 kHz there is a way to 16 kHz, but none to 8.
  EXPECT_THAT(transport.Take().back().Payload(), testing::Not(Each(0)));
  ASSERT_EQ(codec.SetSendCodec(0, Codec("L16", 8000)), 0);
  Advance(200);
  const std::vector<RtpPacket> packets = transport.Take();
  ASSERT_GT(packets.size(), 15U);
  EXPECT_THAT(packets.back().Payload(), Each(0));
}

TEST_F(DeviceTest, GainControlTurnsAClippingMicrophoneDown) {
  Init();
  card.FeedMicrophone(FullScaleSquare(300, 48000, 5 * 48000));
  ASSERT_EQ(base.StartSend(0), 0);
  // The card's own volume has to fall, since scaling samples that are clipped already would not
  // restore them.
  EXPECT_TRUE(AdvanceUntil([&] { return card.State().microphones[0].volume < 0.45F; }));
}

TEST_F(DeviceTest, TypingAndDeviceFailuresReachTheObserver) {
  Init();
  ASSERT_EQ(processing.SetTypingDetectionStatus(true), 0);
  card.FeedMicrophone([at = size_t{0}, random = Random(1)](std::span<int16_t> samples,
                                                           win32::SoundFormat format) mutable {
    for (int16_t& sample : samples) {
      // The counter runs on across callbacks, and dividing it by the channels gives frames, so the
      // rhythm does not depend on the block size. At 48 kHz the first 960 of every 12000 frames
      // are noise: 20 ms in every 250.
      const bool click = at++ / format.channels % (format.rateHz / 4) < format.rateHz / 50;
      sample = click ? ToSample(8000 * random.Gaussian()) : 0;
    }
  });
  ASSERT_EQ(base.StartSend(0), 0);
  EXPECT_TRUE(AdvanceUntil([&] {
    win32::PressKey('A');
    return events.Saw(ORV_TYPING_NOISE_WARNING);
  }));

  card.Change([](auto& setup) { setup.microphones[0].unplugged = true; });
  EXPECT_TRUE(AdvanceUntil([&] { return events.Saw(ORV_RUNTIME_REC_ERROR); }));
}

TEST_F(DeviceTest, ACallbackMayAskForTheDeviceStatusWhileAStopWaitsForIt) {
  struct Inquirer : CollectingTransport {
    // StopSend sends its BYE from within the call, so it waits for the question.
    int SendRTCPPacket(int /*channel*/, const void* /*data*/, int len) override {
      // Only the first RTCP packet after arming asks the question; later ones pass straight
      // through.
      if (!armed.exchange(false)) return len;
      // Asked from another thread, because a recursive lock held by the stopping thread would let
      // that same thread pass.
      status = std::async(std::launch::async, [this] {
        bool available = false;
        return hardware->GetPlayoutDeviceStatus(available) == 0 && available;
      });
      // The wait is bounded: if the stop blocks the question, it goes on after 30 seconds and the
      // test fails instead of hanging.
      answered = status.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
      return len;
    }

    OrvHardware* hardware = nullptr;
    std::atomic<bool> armed = false;
    std::atomic<bool> answered = false;
    std::future<bool> status;
  } inquirer;
  inquirer.hardware = &hardware;
  Init();
  const int channel = base.CreateChannel();
  ASSERT_EQ(network.SetExternalTransport(channel, inquirer), 0);
  ASSERT_EQ(base.StartSend(channel), 0);

  inquirer.armed = true;
  EXPECT_EQ(base.StopSend(channel), 0);
  // inquirer is a local and dies before the engine, so the channel that refers to it has to go
  // first.
  EXPECT_EQ(base.DeleteChannel(channel), 0);
  ASSERT_TRUE(inquirer.answered);
  EXPECT_TRUE(inquirer.status.get());
}

TEST_F(DeviceTest, DeadOrAliveSamplesAreCountedWhileObserved) {
  Init();
  int dead = 0;
  int alive = 0;
  EXPECT_EQ(report.GetDeadOrAliveSummary(0, dead, alive), -1);
  ASSERT_EQ(network.RegisterDeadOrAliveObserver(0, events), 0);
  for (const int channel : {0, 1})
    ASSERT_EQ(network.SetPeriodicDeadOrAliveStatus(channel, true, 1), 0);
  clock.Advance(2500);
  ASSERT_TRUE(AdvanceUntil([&] { return events.samples >= 2; }));
  // Deregistered before the comparison, so that no further sample slips in between reading the
  // summary and reading the counter.
  ASSERT_EQ(network.DeRegisterDeadOrAliveObserver(0), 0);

  ASSERT_EQ(report.GetDeadOrAliveSummary(0, dead, alive), 0);
  EXPECT_EQ(dead, events.samples);
  EXPECT_EQ(alive, 0);
  ASSERT_EQ(report.GetDeadOrAliveSummary(1, dead, alive), 0);
  EXPECT_EQ(dead, 0);
  // /dev/full opens normally and refuses the data, so the error has to be noticed while writing.
  EXPECT_EQ(ErrorOf(report.WriteReportToFile("/dev/full")), ORV_FILE_ERROR);
}

TEST(EngineCreation, TheTestingLibraryIsTakenOnlyFromTheProgramsDirectory) {
  static struct : Orvane {
  } substitute;
  const win32::Exports exports = {win32::Export(
      "GetOrvane", +[]() -> Orvane* { return &substitute; })};
  {
    const win32::InstalledLibrary elsewhere("OrvaneTestingDynamic.dll", exports);
    Orvane* const engine = Orvane::Create();
    // An ASSERT, because going on would delete an object with static storage.
    ASSERT_NE(engine, &substitute);
    delete engine;
  }
  const win32::InstalledLibrary beside("OrvaneTestingDynamic.dll", exports,
                                       win32::InstalledLibrary::kProgramDirectory);
  EXPECT_EQ(Orvane::Create(), &substitute);
}

}  // namespace
}  // namespace kavrel::test
