// Hides the native lock functions from this whole program.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/rw_lock.h"
#include "support/wait.h"
#include "win32_control.h"

namespace kavrel {
namespace {

const win32::InstalledLibrary kOldKernel("kernel32.dll", {});

TEST(EmulatedRWLock, IsMadeOfEventsAndGivesThemBack) {
  const int handles = win32::OpenHandleCount();
  auto lock = RWLock::Create();
  EXPECT_EQ(win32::OpenHandleCount(), handles + 6);
  lock.reset();
  EXPECT_EQ(win32::OpenHandleCount(), handles);
}

TEST(EmulatedRWLock, WriterIsNotStarvedByOverlappingReaders) {
  const auto lock = RWLock::Create();
  std::atomic<int> entries = 0;
  std::atomic<bool> written = false;
  // Each reader stays until the other has come in, so the lock is never free unless one is held
  // back.
  const auto read = [&] {
    while (!written) {
      const ScopedSharedLock reading(*lock);
      const int mine = ++entries;
      static_cast<void>(test::WaitUntil([&] { return entries > mine; }, 500));
    }
  };
  const std::jthread first(read);
  const std::jthread second(read);
  EXPECT_TRUE(test::WaitUntil([&] { return entries > 4; }));

  const std::jthread writer([&] {
    const ScopedExclusiveLock writing(*lock);
    written = true;
  });
  EXPECT_TRUE(test::WaitUntil([&] { return written.load(); }));
  written = true;
}

}  // namespace
}  // namespace kavrel
