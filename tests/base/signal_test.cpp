// Signals, the worker-thread helper and the random source.

#include <algorithm>
#include <array>
#include <set>
#include <thread>

#include "base/secure_random.h"
#include "fixtures.h"

namespace kavrel::base {
namespace {

struct Receiver : SlotOwner {
  Receiver(std::vector<int>& callLog, int ownNumber) : log(callLog), number(ownNumber) {}

  void OnSignal(int base) {
    log.push_back(base + number);
    // The action is moved to a local first. A nested emit then cannot run it twice, and it may
    // destroy this receiver while it runs.
    if (const auto once = std::exchange(action, nullptr)) once();
  }

  std::vector<int>& log;
  const int number;
  std::function<void()> action;
};

/// Receivers 0 to 2 of one signal. Party 3 is the signal.
struct Wiring {
  static constexpr int kSignal = 3;

  Wiring() {
    for (int i = 0; i < 3; ++i) {
      receivers[i] = std::make_unique<Receiver>(log, i);
      signal->Connect(receivers[i].get(), &Receiver::OnSignal);
    }
  }

  // Destroying a party twice does nothing the second time, which lets a test go through all of
  // them at the end.
  void Destroy(int party) { party == kSignal ? signal.reset() : receivers[party].reset(); }

  std::vector<int> log;
  std::array<std::unique_ptr<Receiver>, 3> receivers;
  std::unique_ptr<Signal<int>> signal = std::make_unique<Signal<int>>();
};

TEST(Signal, SurvivesEveryOrderOfDestructionAlsoFromInsideEachCall) {
  // Starts sorted, as next_permutation needs to reach all 24 orders. With three callers and five
  // counts that makes 360 cases.
  std::array order = {0, 1, 2, Wiring::kSignal};
  do {
    for (int caller = 0; caller < 3; ++caller) {
      for (int count = 0; count <= 4; ++count) {
        // The parties that the caller destroys from inside its call, the first ones of the order.
        const std::set<int> gone(order.begin(), order.begin() + count);
        std::vector<int> expected;
        for (int i = 0; i < 3; ++i) {
          // Receivers up to the caller have been called already. A later one is called only if
          // neither it nor the signal is gone: if caller 0 destroys receiver 1, the log is 0, 2,
          // and if it destroys the signal, only 0.
          if (i <= caller || !(gone.contains(i) || gone.contains(Wiring::kSignal)))
            expected.push_back(i);
        }

        Wiring wiring;
        wiring.receivers[caller]->action = [&] {
          for (int i = 0; i < count; ++i) wiring.Destroy(order[i]);
        };
        wiring.signal->Emit(0);
        ASSERT_EQ(wiring.log, expected);
        for (const int party : order) wiring.Destroy(party);
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Signal, RemovalInANestedEmitAdvancesTheOuterOneToo) {
  Wiring wiring;
  // The outer emit logs 0 and is about to go on to receiver 1. The nested one logs 10, 11 and 12,
  // and at 12 receiver 1 is destroyed. The outer emit must then step on to receiver 2, not to the
  // one that is gone.
  wiring.receivers[0]->action = [&] { wiring.signal->Emit(10); };
  wiring.receivers[2]->action = [&] { wiring.Destroy(1); };
  wiring.signal->Emit(0);
  EXPECT_THAT(wiring.log, ElementsAre(0, 10, 11, 12, 2));
}

TEST(Signal, DisconnectingAndDuplicatingKeepBothSidesInStep) {
  Wiring wiring;
  auto copy = std::make_unique<Receiver>(wiring.log, 7);
  // The copy takes over receiver 0's connection and is called last, so it logs 7 after 0 and 2.
  // Once it is destroyed, the second emit reaches only 0 and 2.
  wiring.signal->DuplicateTarget(wiring.receivers[0].get(), copy.get());
  wiring.signal->DisconnectTarget(wiring.receivers[1].get());
  wiring.signal->Emit(0);
  copy.reset();
  wiring.signal->Emit(10);
  EXPECT_THAT(wiring.log, ElementsAre(0, 2, 7, 10, 12));
  wiring.Destroy(Wiring::kSignal);
  wiring.Destroy(1);
}

TEST(SignalThread, SignalsOnTheMainThreadAndCanRunAgain) {
  WorkLog log;
  // Never deleted by the test: after Destroy the object belongs to nobody here and must not be
  // touched.
  auto* const work = new GatedWork(log);
  EXPECT_THAT(work->Worker().Name(), testing::StartsWith("SignalThread 0x"));
  for (const int round : {1, 2}) {
    ASSERT_TRUE(work->Start());
    EXPECT_FALSE(work->Start());
    EXPECT_FALSE(work->Worker().IsQuitting());
    log.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return log.runs == round; }));
    // The wait above does not pump, so the end of this round's work cannot have been signalled
    // yet.
    EXPECT_EQ(log.signals, round - 1);
    ASSERT_TRUE(PumpUntil([&] { return log.signals == round; }));
  }
  // The work has finished, so even without waiting it is deleted at once and OnWorkStop is not
  // called.
  work->Destroy(false);
  EXPECT_EQ(log.starts, 2);
  EXPECT_EQ(log.dones, 2);
  EXPECT_EQ(log.stops, 0);
  EXPECT_EQ(log.deletions, 1);
}

TEST(SignalThread, DestroyWithWaitDeletesBeforeItReturns) {
  WorkLog log;
  auto* const work = new GatedWork(log);
  ASSERT_TRUE(work->Start());
  // The gate opens only once OnWorkStop has been counted, so Destroy must call it before it waits
  // for the work to end.
  const std::jthread opener([&] { log.gateOpen = WaitUntil([&] { return log.stops == 1; }); });
  work->Destroy(true);
  EXPECT_EQ(log.runs, 1);
  EXPECT_EQ(log.deletions, 1);
  // No message about the deleted work may be left in the main queue.
  EXPECT_THAT(Drain(MainThread()), ElementsAre());
}

TEST(SignalThread, AbandonedWorkGoesWithItsMessageAndSignalsNothing) {
  WorkLog log;
  auto* const work = new GatedWork(log);
  ASSERT_TRUE(work->Start());
  // The gate is still closed, so the work goes on after this call. It is deleted only when the
  // main thread pumps the message that reports its end.
  work->Destroy(false);
  EXPECT_TRUE(work->Worker().IsQuitting());
  log.gateOpen = true;
  ASSERT_TRUE(PumpUntil([&] { return log.deletions == 1; }));
  EXPECT_EQ(log.dones, 1);
  EXPECT_EQ(log.signals, 0);
}

TEST(SignalThread, IsDeletedOnceInEveryOrderOfOwnerWorkAndMainQueueEnding) {
  enum Step { kAbandon, kFinishWork, kQuitMain, kDestroyMain };
  const size_t threads = ThreadRegistry::ThreadCount();
  std::array steps = {kAbandon, kFinishWork, kQuitMain, kDestroyMain};
  do {
    WorkLog log;
    // A thread of its own plays the main thread, so that it can be quit and unwrapped without harm
    // to the other tests.
    std::jthread([&] {
      Thread* main = ThreadRegistry::WrapCurrentThread();
      auto* const work = new GatedWork(log);
      ASSERT_TRUE(work->Start());
      for (const Step step : steps) {
        if (step == kAbandon) work->Destroy(false);
        if (step == kQuitMain && main) main->Quit();
        if (step == kDestroyMain) {
          ThreadRegistry::UnwrapCurrentThread();
          // The object is gone after unwrapping, so a later quit step must be skipped.
          main = nullptr;
        }
        if (step == kFinishWork) {
          log.gateOpen = true;
          ASSERT_TRUE(WaitUntil([&] { return log.runs == 1; }));
        }
        // A main thread that merely quits must not keep abandoned work alive.
        if (steps[0] == kQuitMain && log.stops == 1 && log.runs == 1) {
          ASSERT_TRUE(WaitUntil([&] { return log.deletions == 1; }));
        }
      }
    }).join();
    // The worker may outlast the thread that played the main one, so its end is waited for before
    // the counts are read.
    ASSERT_TRUE(WaitUntil([&] { return ThreadRegistry::ThreadCount() == threads; }));
    EXPECT_EQ(log.deletions, 1);
    EXPECT_EQ(log.signals, 0);
  } while (std::next_permutation(steps.begin(), steps.end()));
}

TEST(SignalThread, RefusesToStartWithoutAMainThread) {
  WorkLog log;
  // The new thread is not wrapped, so there is no main thread to signal to. The owner still
  // deletes the work, although it never started.
  std::jthread([&] { EXPECT_FALSE(OwnedWork<GatedWork>(new GatedWork(log))->Start()); }).join();
  EXPECT_EQ(log.starts, 0);
  EXPECT_EQ(log.deletions, 1);
}

TEST(SecureRandom, FillsTheWholeBufferAfreshEachTime) {
  // 65536 bytes give each of the 256 values an expected count of 256 with a standard deviation of
  // about 16.
  std::vector<uint8_t> first(1 << 16);
  std::vector<uint8_t> second(first.size());
  ASSERT_TRUE(SecureRandom().Generate(first));
  ASSERT_TRUE(SecureRandom().Generate(second));
  EXPECT_NE(first, second);
  for (int value = 0; value < 256; ++value) {
    // Eight standard deviations.
    EXPECT_NEAR(std::count(first.begin(), first.end(), value), 256, 128) << value;
  }
}

}  // namespace
}  // namespace kavrel::base
