/*
 * Checks the lock and the condition variable with real threads. Shared counters are changed under
 * the lock, so a broken exclusion shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/atomic_counter.h"
#include "platform/condition_variable.h"
#include "platform/rw_lock.h"
#include "support/wait.h"

namespace kavrel {
namespace {

using test::WaitUntil;

TEST(RWLock, ReadersShareItAndWritersHaveItAlone) {
  const auto lock = RWLock::Create();
  {
    const ScopedSharedLock first(*lock);
    // Joined while this thread still holds its shared lock, so readers that shut each other out
    // would hang here.
    std::jthread([&] { const ScopedSharedLock second(*lock); }).join();
  }

  int a = 0;
  int b = 0;
  AtomicCounter torn;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        {
          const ScopedExclusiveLock writing(*lock);
          ++a;
          // Yielding between the two increments widens the moment in which a reader let in too
          // early would see them differ.
          if (round % 20 == 0) std::this_thread::yield();
          ++b;
        }
        const ScopedSharedLock reading(*lock);
        if (a != b) ++torn;
      }
    });
  }
  // Destroying the threads joins them, so both totals can be read without the lock.
  threads.clear();
  EXPECT_EQ(b, 800);
  EXPECT_EQ(torn.Value(), 0);
}

TEST(ConditionVariable, WakesOneOrAllButNoLaterSleeper) {
  const auto lock = CriticalSection::Create();
  const auto condition = ConditionVariable::Create();
  int sleeping = 0;
  int tickets = 0;
  const auto sleepersAre = [&](int count) {
    return WaitUntil([&] {
      const ScopedLock held(*lock);
      return sleeping == count;
    });
  };
  const auto grant = [&](int count) {
    const ScopedLock held(*lock);
    tickets += count;
  };

  std::vector<std::jthread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      const ScopedLock held(*lock);
      // Counted under the lock, which is next given up inside SleepCS. Whoever then sees a count
      // of 3 knows that all three are asleep and no wake can be lost.
      ++sleeping;
      while (tickets == 0) condition->SleepCS(*lock);
      --tickets;
      --sleeping;
    });
  }
  EXPECT_TRUE(sleepersAre(3));
  grant(1);
  condition->Wake();
  EXPECT_TRUE(sleepersAre(2));
  grant(2);
  condition->WakeAll();
  threads.clear();

  // Nobody sleeps now, and this wake must not be saved up: the sleep below has to time out.
  condition->WakeAll();
  const ScopedLock held(*lock);
  EXPECT_FALSE(condition->SleepCS(*lock, 5));
}

}  // namespace
}  // namespace kavrel
