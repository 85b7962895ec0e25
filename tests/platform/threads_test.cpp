// Events, threads, the process thread and the CPU sampler.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/cpu_features.h"
#include "platform/cpu_monitor.h"
#include "platform/event.h"
#include "platform/owned.h"
#include "platform/process_thread.h"
#include "platform/thread.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace kavrel {
namespace {

using test::WaitUntil;

// Gives a lambda the member function that ThreadWrapper::Create takes as its template argument.
// The thread goes on calling it for as long as it returns true.
struct Work {
  bool Run() { return pass(); }
  std::function<bool()> pass;
};

TEST(EventWrapper, ResetsItselfAndFollowsItsTimer) {
  const auto event = EventWrapper::Create();
  EXPECT_EQ(event->Wait(0), kEventTimeout);
  EXPECT_TRUE(event->Set());
  EXPECT_EQ(event->Wait(0), kEventSignaled);
  // The successful wait has used up the signal, so no explicit reset is needed.
  EXPECT_EQ(event->Wait(1), kEventTimeout);

  ASSERT_TRUE(event->StartTimer(true, 2));
  // The long timeout is just a ceiling. Each wait should end within about 2 ms, and each uses up
  // one tick.
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(event->Wait(30000), kEventSignaled);
}

TEST(ThreadWrapper, RunsUntilItsFunctionDeclinesAndCanStartAgain) {
  const test::TraceCapture trace;
  std::atomic<int> passes = 0;
  // Returns false on every third pass, so the first start makes passes 1 to 3 and the second 4 to
  // 6.
  Work work{[&] { return ++passes % 3 != 0; }};
  const std::string name(70, 'n');
  const auto thread = ThreadWrapper::Create<&Work::Run>(&work, kPriorityNormal, name.c_str());
  for (const int total : {3, 6}) {
    unsigned id = 0;
    ASSERT_TRUE(thread->Start(id));
    EXPECT_TRUE(WaitUntil([&] { return passes == total; }));
    thread->Join();
    EXPECT_TRUE(thread->Stop());
    EXPECT_EQ(passes, total);
  }
  // Of the 70 characters of the name, 63 are kept.
  EXPECT_NE(trace.WaitFor("Thread with name:" + name.substr(0, 63) + " stopped"), "");
}

TEST(ThreadWrapper, BlockedThreadOutlivesItsWrapper) {
  const test::TraceCapture trace;
  const auto release = EventWrapper::Create();
  // Blocks without a timeout, so the thread cannot notice a request to stop until the event is
  // set.
  Work work{[&] { return release->Wait(kWaitForever) == kEventSignaled; }};
  auto thread = ThreadWrapper::Create<&Work::Run>(&work, kPriorityNormal, nullptr);
  unsigned id = 0;
  ASSERT_TRUE(thread->Start(id));
  EXPECT_FALSE(thread->Start(id));
  EXPECT_FALSE(thread->Stop());

  thread.reset();
  EXPECT_TRUE(release->Set());
  // Also keeps `work` and `release` alive until the thread has finished with them, since no
  // wrapper is left to join it.
  EXPECT_NE(trace.WaitFor("Thread without name stopped"), "");
}

class FakeModule : public Module {
 public:
  FakeModule(int32_t waitMs, std::function<void()> work)
      : _waitMs(waitMs), _work(std::move(work)) {}

  [[nodiscard]] int32_t Version(char*, uint32_t&, uint32_t&) const override { return -1; }
  int32_t ChangeUniqueId(int32_t) override { return 0; }
  // The answer does not change after a call, so a wait of 0 or less makes the module due on every
  // pass, and one of 1000 keeps it from ever coming due.
  int32_t TimeUntilNextProcess() override { return _waitMs; }
  [[nodiscard]] int32_t Process() override {
    _work();
    // Slows down the loop, which modules that are due on every pass would otherwise keep spinning.
    SleepMs(1);
    return 0;
  }

 private:
  const int32_t _waitMs;
  const std::function<void()> _work;
};

TEST(ProcessThread, CallsDueModulesNewestFirstUntilTheyAreDeregistered) {
  // A plain string is enough: the process thread alone appends to it, and the test reads it after
  // that thread has gone.
  std::string order;
  std::atomic<int> olderCalls = 0;
  std::atomic<int> newerCalls = 0;
  FakeModule idle(1000, [&] { order += 'i'; });
  FakeModule older(0, [&] { order += 'o', ++olderCalls; });
  FakeModule newer(-5, [&] { order += 'n', ++newerCalls; });

  // Declared after the modules, so it is destroyed before them even if an assertion ends the test
  // early.
  Owned<ProcessThread, &DestroyProcessThread> thread{CreateProcessThread()};
  EXPECT_EQ(thread->Stop(), 0);
  for (Module* module : {&idle, &older, &newer}) EXPECT_EQ(thread->RegisterModule(module), 0);
  EXPECT_EQ(thread->RegisterModule(&older), -1);
  ASSERT_EQ(thread->Start(), 0);
  EXPECT_EQ(thread->Start(), -1);
  EXPECT_TRUE(WaitUntil([&] { return olderCalls >= 2; }));

  EXPECT_EQ(thread->DeRegisterModule(&newer), 0);
  EXPECT_EQ(thread->DeRegisterModule(&newer), -1);
  // Once deregistration has returned, no call to the module may be running, so this number is
  // final.
  const int newerAtDeregistration = newerCalls;
  // Both modules were called in every pass, so their counts were about equal. This waits for
  // roughly five more passes, in which a module still registered would have been called.
  EXPECT_TRUE(WaitUntil([&] { return olderCalls > newerAtDeregistration + 5; }));

  thread.reset();  // While it is running.
  EXPECT_EQ(newerCalls, newerAtDeregistration);
  // Within a pass the module registered last comes first, and two passes are certain after the
  // wait above.
  EXPECT_EQ(order.substr(0, 4), "nono");
  EXPECT_EQ(order.find('i'), std::string::npos);
}

TEST(CpuMonitor, SeesABusyProcessor) {
  const auto monitor = CpuMonitor::Create();
  // A new monitor reports 0 rather than an error while it has no load to show.
  EXPECT_EQ(monitor->CpuUsage(), 0);

  Work spin{[] { return true; }};
  const auto thread = ThreadWrapper::Create<&Work::Run>(&spin, kPriorityNormal, "spin");
  unsigned id = 0;
  ASSERT_TRUE(thread->Start(id));
  EXPECT_TRUE(WaitUntil([&] { return monitor->CpuUsage() > 0; }));
  thread->Join();

  uint32_t cores = 0;
  uint32_t* loads = nullptr;
  const int32_t total = monitor->CpuUsageMultiCore(cores, loads);
  ASSERT_GE(cores, 1u);
  // The array has one entry more than there are cores, and the last holds the total.
  EXPECT_EQ(static_cast<int32_t>(loads[cores]), total);
  EXPECT_LE(total, 100);
}

TEST(CpuFeatures, AgreeWithTheCompiler) {
  EXPECT_EQ(CpuFeatureSupported(kCpuSse2), 1);
  EXPECT_EQ(CpuFeatureSupported(kCpuSse3), __builtin_cpu_supports("sse3") ? 1 : 0);
  // A number that stands for no feature counts as not supported.
  EXPECT_EQ(CpuFeatureSupported(static_cast<CpuFeature>(7)), 0);
}

}  // namespace
}  // namespace kavrel
