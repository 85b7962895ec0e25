// The base library against a steered system: the tick's wrap, failing calls and a simulated path.

#include <ipexport.h>
#include <win32_control.h>
#include <winsock2.h>

#include <array>

#include "base/secure_random.h"
#include "fixtures.h"

namespace kavrel::base {
namespace {

// The tick starts 16 ms before it wraps to zero, so the messages due after 5 and 10 ms fall before
// the wrap, and those due after 20 and 40 ms fall after it at ticks 4 and 24. Comparing due times
// as plain unsigned numbers would bring out the later ones first.
TEST(BaseSystem, TimedMessagesKeepTheirOrderAcrossTheWrapOfTheTick) {
  win32::SteppedClock clock(0xFFFFFFF0);
  PostQueue queue;
  Target target;
  for (const int delayMs : {40, 10, 20, 5}) queue.PostAfter(delayMs, &target, delayMs);
  EXPECT_EQ(queue.TimeToNextMessage(), 5);
  clock.Advance(10);
  EXPECT_THAT(Drain(queue), ElementsAre(5, 10));
  clock.Advance(29);
  EXPECT_THAT(Drain(queue), ElementsAre(20));
  EXPECT_EQ(queue.TimeToNextMessage(), 1);

  queue.Post(&target, 1, nullptr, true);
  // By now 39 ms have passed, so the tick is 39 - 16 = 23 and the 40 ms message is still one short
  // of due. Take therefore finds the message just posted, stamped 150 ahead of the tick.
  PostedMessage message;
  ASSERT_TRUE(queue.Take(&message, 0));
  EXPECT_EQ(message.stamp, 23u + 150);
}

TEST(BaseSystem, AThreadHasItsNameAndPriorityBeforeItsBodyRunsAndLeavesNoHandle) {
  // Counted before the Thread exists and again after its scope ends, so a handle left by any step
  // between shows up.
  const int handles = win32::OpenHandleCount();
  {
    Thread thread;
    ASSERT_TRUE(thread.SetName("mixer", nullptr));
    ASSERT_TRUE(thread.SetPriority(Thread::Priority::kHigh));
    Body body([&] {
      EXPECT_EQ(win32::SettingsOfThread(GetCurrentThreadId()).name, "mixer");
      EXPECT_EQ(win32::SettingsOfThread(GetCurrentThreadId()).priority, THREAD_PRIORITY_HIGHEST);
      // The new thread changes its own priority while it runs, which has to take effect at once
      // and not at the next Start.
      EXPECT_TRUE(thread.SetPriority(Thread::Priority::kIdle));
      EXPECT_EQ(win32::SettingsOfThread(GetCurrentThreadId()).priority, THREAD_PRIORITY_IDLE);
    });
    ASSERT_TRUE(thread.Start(&body));
    thread.Stop();
  }
  EXPECT_EQ(win32::OpenHandleCount(), handles);
}

TEST(BaseSystem, WorkThatCannotStartCanBeStartedLater) {
  WorkLog log;
  log.gateOpen = true;
  OwnedWork<GatedWork> work(new GatedWork(log));
  // Only one call is made to fail: the second Start succeeds while this object is still in scope.
  const win32::FailingCalls failing("CreateThread");
  EXPECT_FALSE(work->Start());
  ASSERT_TRUE(work->Start());
  // The failed Start must leave no trace in the log, so the retry brings the count of signals to
  // exactly one.
  ASSERT_TRUE(PumpUntil([&] { return log.signals == 1; }));
  work.reset();
  EXPECT_EQ(log.deletions, 1);
}

TEST(BaseSystem, AFailedWaitEndsTake) {
  const win32::FailingCalls failing("WSAWaitForMultipleEvents");
  PostedMessage message;
  // The queue is empty, so nothing but the failed wait can make this call return false.
  EXPECT_FALSE(PostQueue().Take(&message));
}

TEST(BaseSystem, AConnectByNameSignalsTheRealError) {
  const std::pair<const char*, int> cases[] = {{"gethostbyname", WSAHOST_NOT_FOUND},
                                               {"connect", WSAENOBUFS}};
  for (const auto& [call, error] : cases) {
    const win32::FailingCalls failing(call);
    Watched client;
    // Connect returns 0 even though the lookup or the connect is about to fail, so the caller
    // learns of the error through the close signal.
    ASSERT_EQ(client->Connect({"localhost", 9}), 0);
    ASSERT_TRUE(PumpUntil([&] { return client.closeError.has_value(); }));
    EXPECT_EQ(client.closeError, error);
    EXPECT_EQ(client->LastError(), error);
    EXPECT_EQ(client->ConnState(), NetSocket::State::kClosed);
  }
}

TEST(BaseSystem, TheMtuProbeFindsTheLargestPlateauThatFitsThePath) {
  Watched socket(SocketType::kDatagram);
  uint16_t mtu = 0;
  EXPECT_EQ(socket->ProbePathMtu(mtu), -1);
  EXPECT_EQ(socket->LastError(), WSAENOTCONN);
  ASSERT_EQ(socket->Connect({kLoopback, 9}), 0);

  // Counted after the socket is connected, so only what the probes open can change it.
  const int handles = win32::OpenHandleCount();
  const struct {
    size_t pathMtu;
    DWORD status;
    int found;
    int error;
  } cases[] = {{65535, 0, 65535, 0},
               {1500, IP_REQ_TIMED_OUT, 1492, 0},
               {1492, 0, 1492, 0},
               {1491, 0, 1006, 0},
               {296, 0, 296, 0},
               {295, 0, 0, WSAEMSGSIZE},
               {1500, IP_DEST_HOST_UNREACHABLE, 0, EINVAL}};
  for (const auto& c : cases) {
    const win32::SimulatedPath path(c.pathMtu, c.status);
    // Both results are cleared, or a value left by the previous case could pass for this one's.
    mtu = 0;
    socket->SetError(0);
    // A timed-out request still counts as one that fitted, which is why the 1500 case finds 1492.
    // An unreachable host ends the probe with EINVAL instead.
    EXPECT_EQ(socket->ProbePathMtu(mtu), c.error == 0 ? 0 : -1) << c.pathMtu;
    EXPECT_EQ(mtu, c.found);
    EXPECT_EQ(socket->LastError(), c.error);
    const auto request = path.Requests().at(0);
    EXPECT_EQ(request.ip, kLoopback);
    // The first request tries the largest plateau: 65507 bytes of data, 8 of ICMP header and 20 of
    // IP header make 65535.
    EXPECT_TRUE(request.data == std::string(65507, 'z'));
    EXPECT_EQ(request.timeToLive, 1);
    EXPECT_EQ(request.timeoutMs, 0u);
  }

  // Each call is a later stage of the same setup, so a failure at one has to release what the
  // stages before it acquired.
  for (const char* call : {"LoadLibraryExW", "GetProcAddress", "IcmpCreateFile"}) {
    const win32::FailingCalls failing(call);
    socket->SetError(0);
    EXPECT_EQ(socket->ProbePathMtu(mtu), -1) << call;
    EXPECT_EQ(socket->LastError(), EINVAL);
  }
  EXPECT_EQ(win32::OpenHandleCount(), handles);
}

TEST(BaseSystem, SecureRandomFailsWithoutTheSystemsGenerator) {
  const int handles = win32::OpenHandleCount();
  std::array<uint8_t, 8> bytes;
  SecureRandom random;
  {
    const win32::InstalledLibrary withoutExport("advapi32.dll", {});
    EXPECT_FALSE(random.Generate(bytes));
    // The second call meets the state that the first failure left behind, and has to fail again
    // without keeping a handle.
    EXPECT_FALSE(random.Generate(bytes));
    EXPECT_EQ(win32::OpenHandleCount(), handles);
  }
  const win32::FailingCalls failing("SystemFunction036");
  EXPECT_FALSE(random.Generate(bytes));
  // A failure is not remembered: the same object works as soon as the system call does.
  EXPECT_TRUE(random.Generate(bytes));
}

}  // namespace
}  // namespace kavrel::base
