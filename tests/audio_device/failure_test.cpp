// Devices that fail, calls that fail, and threads that will not stop.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "card_fixture.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace kavrel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using win32::FailingCalls;
using win32::SoundEndpoint;

// Threads, handles and COM initializations now held in the process. Teardown tests take this
// before and after, and any difference is a leak.
auto HeldResources() {
  return std::tuple(win32::RunningThreadCount(), win32::OpenHandleCount(), win32::OpenComCount());
}

class Faults : public CardTest {
 protected:
  /// Stops and starts both streams, and expects audio both ways.
  void ExpectRecovery() {
    // Stopping comes first even for a stream whose thread has already ended, because the module
    // goes on calling it active until then.
    EXPECT_EQ(module->StopPlayout() | module->StopRecording(), 0);
    const size_t heardBefore = Heard().size();
    const size_t recordedBefore = engine.RecordedBlocks();
    ASSERT_TRUE(StartPlayout(*module) && StartRecording(*module));
    Run(200);
    const Samples heard = Heard();
    // 48 frames a millisecond in two channels are 96 samples, so 200 ms must add exactly 19200.
    EXPECT_EQ(heard.size() - heardBefore, 200U * 96);
    // The count alone would also be right for silence.
    EXPECT_NE(heard.back(), 0);
    // 200 ms hold 20 blocks of 10 ms, and the last may not have been delivered yet.
    EXPECT_GE(engine.RecordedBlocks() - recordedBefore, 19U);
    EXPECT_THAT(Process(), IsEmpty());
  }
};

// Both streams run while one call fails, so the single expected report also shows that the other
// stream was not disturbed.
TEST_F(Faults, AFailingCoreAudioCallEndsItsStreamAndIsReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsCoreAudio));
  for (const auto& [call, report] : {std::pair{"IAudioClient::GetCurrentPadding", "playout error"},
                                     {"IAudioRenderClient::GetBuffer", "playout error"},
                                     {"IAudioRenderClient::ReleaseBuffer", "playout error"},
                                     {"IAudioCaptureClient::GetBuffer", "recording error"},
                                     {"IAudioCaptureClient::ReleaseBuffer", "recording error"}}) {
    SCOPED_TRACE(call);
    const FailingCalls failing(call);
    Run(50);
    EXPECT_THAT(Process(), ElementsAre(report));
    Run(50);
    EXPECT_THAT(Process(), IsEmpty());
    // The stream has ended, but the flags stay set until the caller stops it.
    EXPECT_TRUE(module->Playing() && module->Recording());
    ExpectRecovery();
  }
}

TEST_F(Faults, AStalledCoreAudioEndpointIsReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsCoreAudio));
  const int threads = win32::RunningThreadCount();
  ChangeSpeaker([](SoundEndpoint& e) { e.stalled = true; });
  ChangeMicrophone([](SoundEndpoint& e) { e.unplugged = true; });
  // Each try moves the card on by 10 ms, since the threads give up by card time and not by the
  // test's.
  ASSERT_TRUE(WaitUntil([&] {
    Run(10);
    // One thread for each stream has ended by itself, before any stop.
    return win32::RunningThreadCount() == threads - 2;
  }));
  EXPECT_THAT(Process(), ElementsAre("playout error", "recording error"));
  EXPECT_THAT(Process(), IsEmpty());

  ChangeSpeaker([](SoundEndpoint& e) { e.stalled = false; });
  ChangeMicrophone([](SoundEndpoint& e) { e.unplugged = false; });
  ExpectRecovery();
}

// Only the card's own time can stall it: a test held up between steps, as on a loaded machine, is
// not an endpoint that has stopped calling.
TEST_F(Faults, ATestSlowToTakeItsNextStepStallsNoEndpoint) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsCoreAudio));
  const int threads = win32::RunningThreadCount();
  Run(100);
  // Real time passes here while the stepped clock stands still.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Run(100);
  EXPECT_THAT(Process(), IsEmpty());
  EXPECT_EQ(win32::RunningThreadCount(), threads);
}

TEST_F(Faults, AFailedCoreAudioStartDoesNotPassForSuccessNextTime) {
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsCoreAudio));
  const int threads = win32::RunningThreadCount();
  {
    const FailingCalls failing("IAudioClient::Start", 1, FailingCalls::kForever);
    EXPECT_FALSE(StartPlayout(*module) || StartRecording(*module));
    // The stream is still initialized after the first failure. A second start must try again and
    // fail, not return 0 because a start was already made.
    EXPECT_EQ(module->StartPlayout(), -1);
    EXPECT_EQ(module->StartRecording(), -1);
    EXPECT_EQ(win32::RunningThreadCount(), threads);
  }
  module->RegisterEventObserver(nullptr);
  // Without an observer Process still succeeds. The recovery below also expects no reports, so
  // nothing from the failed starts may turn up late.
  EXPECT_EQ(module->Process(), 0);
  module->RegisterEventObserver(&engine);
  ExpectRecovery();
}

TEST_F(Faults, ElevenFailedWaveWritesInARowAreAnError) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  // Ten in a row are tolerated. The second ten show that a write that works sets the count back to
  // 0, since otherwise the twentieth failure would be an error; eleven in a row are one.
  for (const int failures : {10, 10, 11}) {
    const FailingCalls failing("waveOutWrite", 1, failures);
    Run(500);
    EXPECT_EQ(Process(), failures > 10 ? Reports{"playout error"} : Reports{});
  }
  Run(500);
  EXPECT_THAT(Process(), IsEmpty());
  ExpectRecovery();
}

TEST_F(Faults, WaveRetriesABufferThatTheDriverWillNotTakeBack) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  {
    // Buffers refused this often must be offered again until the driver takes them, with no report
    // and no lost audio.
    const FailingCalls failing("waveInAddBuffer", 1, 46);
    Run(4500);
  }
  EXPECT_THAT(Process(), IsEmpty());
  // 4500 ms at 48 frames each are 216000 frames, give or take 480, which is 10 ms.
  EXPECT_NEAR(CountedFrames(engine.Seen().recorded, 1), 4500 * 48, 480);

  const FailingCalls failing("waveInAddBuffer");
  Run(50);
  EXPECT_THAT(Process(), ElementsAre("recording error"));
  ExpectRecovery();
}

TEST_F(Faults, SlowWaveRecordingIsAWarningAndNoneAnError) {
  // At this ratio 5000 ms of audio take 5800 ms of card time. The checks at 5750 and 5850 ms lie
  // on either side of that point.
  ChangeMicrophone([](SoundEndpoint& e) { e.clockRatio = 5 / 5.8; });
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  Run(5750);
  EXPECT_THAT(Process(), IsEmpty());
  Run(100);
  EXPECT_THAT(Process(), ElementsAre("recording warning"));

  ChangeMicrophone([](SoundEndpoint& e) { e.stalled = true; });
  // The stall has to last about eight seconds: 7900 ms bring no error, and 8100 ms do.
  Run(7900);
  EXPECT_THAT(Process(), IsEmpty());
  Run(200);
  EXPECT_THAT(Process(), ElementsAre("recording error"));
  Run(1000);
  EXPECT_THAT(Process(), IsEmpty());

  // Puts the whole endpoint back to its defaults, the clock ratio as well as the stall.
  ChangeMicrophone([](SoundEndpoint& e) { e = {}; });
  ExpectRecovery();
}

TEST_F(Faults, AFailedWavePositionIsNotTakenForAWrap) {
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  // By now the positions are far from 0, so a failed read taken for 0 would look like a counter
  // that had wrapped.
  Run(2000);
  for (const char* call : {"waveOutGetPosition", "waveInGetPosition"}) {
    const FailingCalls failing(call);
    Run(200);
  }
  // 2000 ms and twice 200 ms have been played, of which the last 30 ms have not come out yet: 2370
  // * 48 = 113760 frames in unbroken order.
  EXPECT_EQ(CountedFrames(Heard(), 2), (2400 - 30) * 48);
  // A false wrap would make the delay jump, so every block is checked and not just the last.
  for (const auto& block : engine.Seen().recordedBlocks) ASSERT_LT(block.delayMs, 140U);
  EXPECT_THAT(Process(), IsEmpty());
}

TEST_F(Faults, LateWavePassesRestartTheTimer) {
  const TraceCapture trace(kTraceWarning);
  ASSERT_NO_FATAL_FAILURE(Start(Adm::kWindowsWaveAudio));
  int slowBlocks = 12;
  // The engine itself moves the clock on by 10 ms in each of its first 12 calls, so the module's
  // passes run late. After that the clock is advanced by 0.
  engine.Behave({.onPlay = [&] { clock.Advance(slowBlocks-- > 0 ? 10 : 0); }});
  Run(500);
  EXPECT_NE(trace.WaitFor("timer issue detected => timer is restarted"), "");
  // The hook refers to a local variable, while the module goes on running until the fixture is
  // destroyed.
  engine.Behave({});
  ExpectRecovery();
}

using Teardown = LayerTest;

// Fails the first system call, then the second and so on, each time with a new module taken
// through its whole life. Whatever fails, destroying the module must give back every thread,
// handle and COM initialization.
TEST_P(Teardown, LeavesNothingBehindWhicheverCallFails) {
  // The shorter the buffer, the sooner a stop has drained it.
  ChangeSpeaker([](SoundEndpoint& e) { e.bufferMs = 10; });
  card.ListenAtSpeaker(nullptr);
  const auto before = HeldResources();
  std::set<std::string> failedCalls;
  for (int nth = 1;; ++nth) {
    const FailingCalls failing(FailingCalls::kAnyCall, nth);
    TestEngine freshEngine;
    module.reset(CreateAudioDeviceModule(1, GetParam()));
    module->RegisterAudioCallback(&freshEngine);
    const int threadsBeforeInit = win32::RunningThreadCount();
    if (module->Init() != 0) {
      // A failed Init must not leave a thread running until the module is destroyed.
      EXPECT_EQ(win32::RunningThreadCount(), threadsBeforeInit) << failing.Failed();
    }
    static_cast<void>(module->SetPlayoutDevice(0));    // The failures under test may refuse it.
    static_cast<void>(module->SetRecordingDevice(0));  // The same.
    const std::pair started{StartPlayout(*module), StartRecording(*module)};
    // What a start returns and what the module says about itself must agree, whichever call
    // failed.
    EXPECT_EQ(started, std::pair(module->Playing(), module->Recording())) << failing.Failed();
    Run(60);
    static_cast<void>(module->StopRecording());  // The same.
    module.reset();

    ASSERT_EQ(HeldResources(), before) << "call " << nth << ": " << failing.Failed();
    // Nothing failed, so this life made fewer than nth calls and every one before has had its
    // turn.
    if (failing.Failed().empty()) break;
    failedCalls.insert(failing.Failed());
  }
  // Guards against a loop that ends early and so proves little.
  EXPECT_GE(failedCalls.size(), GetParam() == Adm::kDummyAudio ? 3U : 25U);
}

TEST_P(Teardown, DestroyingAStreamingModuleStopsIt) {
  const auto before = HeldResources();
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  // Not paced, so that the threads are still at work.
  clock.Advance(200);
  // No stop comes first: the destructor has to end both streams itself.
  module.reset();
  EXPECT_EQ(HeldResources(), before);
}

TEST_P(Teardown, AThreadStuckInTheEngineFailsTerminateButIsWaitedFor) {
  const auto before = HeldResources();
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_TRUE(StartRecording(*module));
  std::atomic<bool> stuck = false;
  std::promise<void> release;
  // A shared future stays ready once released, so later calls of the hook pass straight through.
  engine.Behave({.onRecorded = [&, released = release.get_future().share()] {
    stuck = true;
    // The limit turns a lost release into a failure instead of a test that hangs.
    if (released.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the stuck thread was never released";
    }
  }});
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(2);
    return stuck.load();
  }));
  // Terminate gives up waiting and says so, but recording counts as stopped.
  EXPECT_EQ(module->Terminate(), -1);
  EXPECT_FALSE(module->Recording());

  // The release has to come from another thread, because this one is blocked in the destructor
  // until the stuck thread ends.
  const auto releaser = std::async(std::launch::async, [&] {
    // Long enough for a destructor that does not wait to free what the thread then touches.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
  });
  module.reset();
  // Equal counts show that the destructor waited for the thread instead of leaving it behind.
  EXPECT_EQ(HeldResources(), before);
}

INSTANTIATE_TEST_SUITE_P(Layers, Teardown,
                         ::testing::Values(Adm::kWindowsCoreAudio, Adm::kWindowsWaveAudio,
                                           Adm::kDummyAudio));

}  // namespace
}  // namespace kavrel::test
