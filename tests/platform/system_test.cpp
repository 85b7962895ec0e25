// What shows only when the system is steered: its clock, its failures and its handles.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/cpu_monitor.h"
#include "platform/event.h"
#include "platform/file_stream.h"
#include "platform/keyboard.h"
#include "platform/owned.h"
#include "platform/process_thread.h"
#include "platform/system_handle.h"
#include "platform/thread.h"
#include "platform/tick_counter.h"
#include "platform/trace.h"
#include "support/files.h"
#include "support/trace_capture.h"
#include "support/wait.h"
#include "win32_control.h"

namespace kavrel {
namespace {

using test::WaitUntil;

TEST(TickCounter, IsContinuousAcrossTheWrapOnEveryThread) {
  // Starts 256 ms before the 32-bit tick wraps, so advancing by 512 crosses the wrap halfway.
  win32::SteppedClock clock(0xFFFFFF00);
  const uint64_t start = TickCounter::Now();
  std::atomic<int> jumps = 0;
  std::atomic<int> reads = 0;
  std::vector<std::jthread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      // Each reader runs until it sees the final tick. It gives up and counts a jump if time goes
      // back or passes the end, as it would with a wrap missed or counted twice.
      for (uint64_t last = start; last != start + 512; ++reads) {
        const uint64_t now = TickCounter::Now();
        if (now < last || now > start + 512) return static_cast<void>(++jumps);
        last = now;
      }
    });
  }
  // Makes sure that the readers are under way before the clock moves.
  EXPECT_TRUE(WaitUntil([&] { return reads > 1000; }));
  for (int ms = 0; ms < 512; ++ms) clock.Advance(1);
  readers.clear();
  EXPECT_EQ(jumps, 0);
  EXPECT_EQ(TickCounter::Now(), start + 512);
}

TEST(TickCounter, SmallStepBackIsNoWrap) {
  const auto tickAt = [](uint32_t time) {
    const win32::SteppedClock clock(time);
    return TickCounter::NowMs();
  };
  const int64_t before = tickAt(5000);
  // Taking every decrease for a wrap would add 2^32 ms here instead of going back by 1000.
  EXPECT_EQ(tickAt(4000), before - 1000);
}

TEST(EventWrapper, TickWaitsForABusyThreadAndANewTimerReplacesTheOld) {
  win32::SteppedClock clock;
  const auto event = EventWrapper::Create();
  const auto signalledAfter = [&](uint32_t ms) {
    clock.Advance(ms);
    return event->Wait(0) == kEventSignaled;
  };
  ASSERT_TRUE(event->StartTimer(true, 10));
  EXPECT_FALSE(signalledAfter(9));
  EXPECT_TRUE(signalledAfter(1));
  // These 15 ms end at 25, past the tick due at 20. It is kept until the thread comes to wait.
  EXPECT_TRUE(signalledAfter(15));

  ASSERT_TRUE(event->StartTimer(false, 30));
  // The old timer would have fired 5 ms into this span, so silence shows that it is gone.
  EXPECT_FALSE(signalledAfter(29));
  EXPECT_TRUE(signalledAfter(1));
  EXPECT_FALSE(signalledAfter(100));
}

// Each restart meets the same tick and time of day, and a timer that is set keeps its distance.
TEST(SteppedClock, RestartGoesBackToTheSameMomentWithTimersInStep) {
  win32::SteppedClock clock;
  const test::TraceCapture capture(kTraceApiCall);
  const Tracer trace{kTraceVoice};
  const auto event = EventWrapper::Create();
  clock.Restart(7000);
  trace.ApiCall("first restart");
  clock.Advance(12345);
  ASSERT_TRUE(event->StartTimer(false, 30));
  clock.Advance(10);
  // The timer has used 10 of its 30 ms, so 20 must remain after the restart, whatever the clock
  // now reads.
  clock.Restart(7000);
  trace.ApiCall("second restart");
  EXPECT_EQ(static_cast<uint32_t>(TickCounter::Now()), 7000U);
  // Compares characters 12 to 24 of each line, which lie in its time of day.
  EXPECT_EQ(capture.WaitFor("first restart").substr(12, 13),
            capture.WaitFor("second restart").substr(12, 13));
  clock.Advance(19);
  EXPECT_NE(event->Wait(0), kEventSignaled);
  clock.Advance(1);
  EXPECT_EQ(event->Wait(0), kEventSignaled);
}

TEST(Trace, TimeColumnCountsFromThePreviousLineOfItsClass) {
  win32::SteppedClock clock(5'000'000);
  const test::TraceCapture capture(kTraceApiCall | kTraceError);
  const Tracer trace{kTraceVoice};
  trace.ApiCall("first call");
  clock.Advance(30);
  trace.Error("between");
  clock.Advance(12);
  trace.ApiCall("second call");
  // The first line of its class has none before it and shows 99999, the most that five digits
  // hold.
  EXPECT_EQ(capture.WaitFor("first call").substr(26, 7), "|99999)");
  // 30 + 12 ms since the first call. The error in between belongs to another class and does not
  // restart the count.
  EXPECT_EQ(capture.WaitFor("second call").substr(26, 7), "|   42)");
}

TEST(ThreadWrapper, TellsTheSystemItsSettingsAndLeavesNoHandle) {
  const int handles = win32::OpenHandleCount();
  const auto nap = [](void*) {
    SleepMs(1);
    return true;
  };
  // A value of 7 ends up at 0, the system's normal priority.
  for (const auto& [priority, expected] : {std::pair{1, -1}, {4, 2}, {5, 15}, {7, 0}}) {
    const auto thread = ThreadWrapper::Create(nap, nullptr, ThreadPriority{priority}, "worker");
    unsigned id = 0;
    ASSERT_TRUE(thread->Start(id));
    // The mask wraps at 32 bits: 34 becomes bit 2, and with bit 0 that makes 1 + 4 = 5.
    const int processors[] = {0, 34};
    EXPECT_TRUE(thread->SetAffinity(processors, 2));

    const auto settings = win32::SettingsOfThread(id);
    EXPECT_EQ(settings.name, "worker");
    EXPECT_EQ(settings.priority, expected);
    EXPECT_EQ(settings.affinityMask, 5u);
    // The function keeps returning true, so Join itself has to end the loop.
    thread->Join();
  }
  EXPECT_EQ(win32::OpenHandleCount(), handles);
}

TEST(ThreadWrapper, ShutdownEndsAThreadThatWouldNotStop) {
  const int handles = win32::OpenHandleCount();
  // Does not return, so the thread cannot be asked to stop between passes and has to be ended from
  // outside.
  const auto forever = [](void*) -> bool {
    for (;;) SleepMs(1);
  };
  auto thread = ThreadWrapper::Create(forever, nullptr, kPriorityNormal, nullptr);
  unsigned id = 0;
  ASSERT_TRUE(thread->Start(id));
  EXPECT_TRUE(thread->Shutdown());
  EXPECT_TRUE(thread->Stop());
  EXPECT_TRUE(WaitUntil([] { return win32::RunningThreadCount() == 0; }));
  thread.reset();
  EXPECT_EQ(win32::OpenHandleCount(), handles);
}

TEST(ProcessThread, ReportsAThreadThatDidNotStart) {
  const Owned<ProcessThread, &DestroyProcessThread> thread{CreateProcessThread()};
  const win32::FailingCalls failing("CreateThread");
  EXPECT_EQ(thread->Start(), -1);
  // Just one call was made to fail. The failed start must leave the object stopped, or this one
  // would be refused as a second start.
  EXPECT_EQ(thread->Start(), 0);
  EXPECT_EQ(thread->Stop(), 0);
}

TEST(CpuMonitor, FailuresLeaveNothingBehind) {
  const int handles = win32::OpenHandleCount();
  for (const char* call : {"LoadLibraryExW", "NtQuerySystemInformation", "CreateThread"}) {
    const win32::FailingCalls failing(call);
    // The monitor is a temporary, gone at the end of the statement, so whatever it left open shows
    // in the handle count below.
    EXPECT_EQ(CpuMonitor::Create()->CpuUsage(), -1) << call;
  }
  {
    const win32::FailingCalls failing("NtQuerySystemInformation", 2);
    const auto monitor = CpuMonitor::Create();
    EXPECT_TRUE(WaitUntil([] { return win32::RunningThreadCount() == 0; }));
    // With a count of 2 the setup gets through, hence 0 and not -1. No thread may keep running
    // even though the monitor still exists.
    EXPECT_EQ(monitor->CpuUsage(), 0);
  }
  EXPECT_EQ(win32::OpenHandleCount(), handles);
}

TEST(FileStream, PartialWriteIsAFailure) {
  const test::TempDir directory;
  const auto file = FileStream::Create();
  ASSERT_EQ(file->OpenFile(directory.Path("small").c_str(), false), 0);

  rlimit original;
  getrlimit(RLIMIT_FSIZE, &original);
  // Lowers the soft limit alone. The hard one stays, so the process may raise its limit again.
  const rlimit small = {10000, original.rlim_max};
  // By default this signal would end the program. Ignored, it lets the write come back short,
  // after 10000 of 50000 bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = file->Write(test::Bytes(50000).data(), 50000);
  // Restored before anything is checked, because the limit holds for every file that the process
  // writes.
  setrlimit(RLIMIT_FSIZE, &original);

  EXPECT_FALSE(written);
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(test::ReadFile(directory.Path("small")).size(), 10000u);
}

TEST(DynamicLibrary, LooksInOneDirectoryOnly) {
  const win32::InstalledLibrary planted("extra.dll", {},
                                        win32::InstalledLibrary::kProgramDirectory);
  // The file exists in the program directory alone, so a search that went on to other directories
  // would find it here.
  EXPECT_FALSE(DynamicLibrary::FromSystemDirectory("extra.dll"));
  EXPECT_TRUE(DynamicLibrary::FromProgramDirectory("extra.dll"));
  EXPECT_FALSE(DynamicLibrary::FromProgramDirectory("Kernel32.dll"));
}

TEST(Keyboard, ReportsEachPressOnce) {
  // These two codes lie just outside the range that counts, and 0x20 and 0x8F are its ends.
  for (const int key : {0x1F, 0x90}) win32::PressKey(key);
  EXPECT_EQ(AnyKeyPressed(), 0);
  for (const int key : {0x20, 0x8F}) win32::PressKey(key);
  EXPECT_EQ(AnyKeyPressed(), 1);
  // The call before has used up both presses, not just one.
  EXPECT_EQ(AnyKeyPressed(), 0);
}

}  // namespace
}  // namespace kavrel
