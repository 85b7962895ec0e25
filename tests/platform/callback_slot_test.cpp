/*
 * Drives a slot that holds at most one registered object and passes it to whatever callable is
 * given. The first test runs on one thread and reads a counter in each object to tell which one
 * was called. The second lets another thread call without pause while the main thread registers
 * and removes the object, and flags in the object reveal a call that outlasts its removal.
 */
#include "platform/callback_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/wait.h"

namespace kavrel {
namespace {

struct Listener {
  int calls = 0;
  int Hear(int value) {
    ++calls;
    return value;
  }
};

TEST(CallbackSlot, CallsOnlyWhatIsRegisteredAndKeepsTheFirstWhenAskedTo) {
  CallbackSlot<Listener> slot;
  Listener first;
  Listener second;
  const auto hear = [](Listener& listener) { return listener.Hear(7); };

  EXPECT_FALSE(slot.IsSet());
  EXPECT_FALSE(slot.Call(hear));
  EXPECT_EQ(slot.CallOr(-1, hear), -1);

  EXPECT_TRUE(slot.SetIfEmpty(first));
  EXPECT_FALSE(slot.SetIfEmpty(second));
  EXPECT_TRUE(slot.Call(hear));
  EXPECT_EQ(slot.CallOr(-1, hear), 7);
  EXPECT_EQ(first.calls, 2);
  EXPECT_EQ(second.calls, 0);

  EXPECT_TRUE(slot.Replace(&second));
  EXPECT_TRUE(slot.Call(hear));
  EXPECT_EQ(second.calls, 1);
  EXPECT_TRUE(slot.Replace(nullptr));
  EXPECT_FALSE(slot.Replace(nullptr));
  EXPECT_FALSE(slot.Call(hear));
  EXPECT_EQ(first.calls + second.calls, 3);
}

// Whoever registered an object may destroy it once its removal returns, so no call may still be
// running then, nor start later.
TEST(CallbackSlot, NoCallRunsOnceRemovalHasReturned) {
  struct Probe {
    std::atomic<bool> removed = false;
    std::atomic<int> calls = 0;
    std::atomic<int> callsAfterRemoval = 0;
  };
  CallbackSlot<Probe> slot;
  Probe probe;
  // Declared after the slot and the probe, so if an assertion leaves the test early, this thread
  // is stopped and joined before either is destroyed.
  std::jthread caller([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      slot.Call([](Probe& heard) {
        ++heard.calls;
        // Yielding in mid-call gives the main thread time to set `removed`, should the removal not
        // wait for this call.
        std::this_thread::yield();
        if (heard.removed) ++heard.callsAfterRemoval;
      });
    }
  });
  for (int round = 0; round < 500; ++round) {
    probe.removed = false;
    const int before = probe.calls;
    slot.Set(&probe);
    ASSERT_TRUE(test::WaitUntil([&] { return probe.calls > before; }))
        << "a call to the registered object in round " << round;
    slot.Set(nullptr);
    probe.removed = true;
  }
  caller.request_stop();
  caller.join();

  EXPECT_EQ(probe.callsAfterRemoval, 0);
}

}  // namespace
}  // namespace kavrel
