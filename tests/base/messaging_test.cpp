// Message queues and threads.

#include <thread>

#include "fixtures.h"

namespace kavrel::base {
namespace {

// Counts before passing the call on, so a wait shows in the count while the thread is still asleep
// in it.
struct CountingServer : EventSocketServer {
  bool Wait(int waitMs, bool processIo) override {
    ++waits;
    return EventSocketServer::Wait(waitMs, processIo);
  }
  void Wake() override {
    ++wakes;
    EventSocketServer::Wake();
  }

  std::atomic<int> waits = 0, wakes = 0;
};

class Messaging : public testing::Test {
 protected:
  std::unique_ptr<MessagePayload> Payload() { return std::make_unique<CountedPayload>(_deletions); }

  // Queues and threads local to a test end before the fixture does, so payloads they still hold
  // can be counted here.
  std::atomic<int> _deletions = 0;
  Target _target;
};

TEST_F(Messaging, PostedAndTimedMessagesKeepTheirOrder) {
  PostQueue queue;
  EXPECT_EQ(queue.TimeToNextMessage(), kForever);
  const uint32_t now = TimeNow();
  // Posted first but due last: its time is about now, while the others are due 10 or 20 ms
  // earlier. It therefore comes out as 7, after the untimed 0 and 1, the 2 from 20 ms ago, and 3
  // to 6, which share one time and keep their posting order.
  queue.PostAfter(0, &_target, 7);
  for (const uint32_t id : {3, 4, 5, 6}) queue.PostAtTime(now - 10, &_target, id);
  queue.PostAtTime(now - 20, &_target, 2);
  queue.Post(&_target, 0);
  queue.Post(&_target, 1);
  EXPECT_EQ(queue.TimeToNextMessage(), 0);
  EXPECT_THAT(Drain(queue), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));

  const uint32_t due = TimeAfter(40);
  queue.PostAtTime(due, &_target, 8);
  PostedMessage message;
  // Without a time limit Take sleeps until the message is due, and must not hand it over early.
  ASSERT_TRUE(queue.Take(&message));
  EXPECT_LE(TimeUntil(due), 0);
}

TEST_F(Messaging, EveryPayloadIsDeletedOnceWhateverBecomesOfItsMessage) {
  auto queue = std::make_unique<PostQueue>();
  // A dispose message only carries a payload to its deletion. The first peek below deletes it on
  // the way and stops at message 1, and the second peek finds that same message again.
  queue->Post(nullptr, kDisposeMessageId, Payload());
  queue->Post(&_target, 1, Payload());
  PostedMessage peeked;
  ASSERT_TRUE(queue->PeekNext(&peeked));
  ASSERT_TRUE(queue->PeekNext(&peeked));
  EXPECT_EQ(peeked.id, 1u);
  EXPECT_NE(peeked.data, nullptr);
  EXPECT_EQ(_deletions, 1);
  EXPECT_THAT(Drain(*queue), ElementsAre(1));
  EXPECT_EQ(_deletions, 2);

  queue->Post(&_target, 2, Payload());
  queue->PostAfter(kPatienceMs, &_target, 3, Payload());
  // Messages 4 and 5 come after Quit, so they are refused and their payloads deleted at once,
  // which makes 4 deletions. Message 2 can still be taken, and message 3 goes with the queue,
  // which makes 6.
  queue->Quit();
  queue->Post(&_target, 4, Payload());
  queue->PostAfter(0, &_target, 5, Payload());
  EXPECT_EQ(_deletions, 4);
  EXPECT_THAT(Drain(*queue), ElementsAre(2));
  EXPECT_FALSE(queue->Take(&peeked));
  queue.reset();
  EXPECT_EQ(_deletions, 6);
}

TEST_F(Messaging, ClearTakesMatchingMessagesFromEveryStageAndLeavesTheRestInOrder) {
  PostQueue queue;
  auto other = std::make_unique<Target>();
  const uint32_t past = TimeAfter(-100);
  queue.Post(&_target, 9, Payload());
  PostedMessage peeked;
  // Peeking moves this message out of the posted list into the queue's peeked place, the first of
  // the three stages that Clear must search.
  ASSERT_TRUE(queue.PeekNext(&peeked));
  for (const uint32_t id : {9, 0}) queue.Post(&_target, id, Payload());
  // The remainder puts 9 at the earliest time and 1 to 4 after it in the order of their numbers,
  // although they are posted out of order.
  for (const uint32_t id : {4, 9, 2, 3, 1})
    queue.PostAtTime(past + id % 9, &_target, id, Payload());
  queue.Post(other.get(), 9, Payload());

  MessageList removed;
  // Takes one message 9 each from the peeked, posted and timed ones. Their payloads move to the
  // removed list, so none is deleted yet. The other target's 9 stays until that target is
  // destroyed.
  queue.Clear(&_target, 9, &removed);
  EXPECT_EQ(removed.size(), 3u);
  EXPECT_EQ(_deletions, 0);
  other.reset();
  EXPECT_EQ(_deletions, 1);
  EXPECT_THAT(Drain(queue), ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(Messaging, PayloadsThatOwnTargetsCanBeDeletedWhileOtherTargetsGo) {
  // Deleting this payload destroys a target, which in turn removes that target's messages from the
  // queues.
  struct Owner : MessagePayload {
    Target target;
  };
  PostQueue queue;
  // Creates and destroys targets all the time, so that their clean-up meets the deletions below.
  // Locks taken in opposite orders would show as a hang.
  const std::jthread churn([](const std::stop_token& stop) {
    while (!stop.stop_requested()) Target{};
  });
  for (int i = 0; i < 300; ++i) {
    auto owner = std::make_unique<Owner>();
    Target* const owned = &owner->target;
    // Odd rounds delete the owner through a dispose message while draining, even rounds through
    // Clear. Either way message 2 to the owned target must vanish with it.
    queue.Post(&_target, i % 2 ? kDisposeMessageId : 1, std::move(owner));
    queue.Post(owned, 2);
    queue.Clear(&_target, 1);
    ASSERT_THAT(Drain(queue), ElementsAre());
  }
}

TEST_F(Messaging, TheMainThreadIsWrappedAndCanBeNeitherStartedNorJoined) {
  ASSERT_NE(ThreadRegistry::CurrentThread(), nullptr);
  Thread& main = MainThread();
  EXPECT_EQ(ThreadRegistry::WrapCurrentThread(), &main);
  EXPECT_FALSE(main.Start());
  EXPECT_TRUE(main.Pump(0));
  main.SendSync(&_target);
  EXPECT_EQ(_target.handled, 1);
  std::jthread([&] { main.Stop(); }).join();
  main.Stop();
  EXPECT_FALSE(main.Pump(kForever));
  EXPECT_TRUE(main.IsStarted());
  // The main thread is shared with the tests that follow, so the stop has to be undone.
  main.Resume();
}

TEST_F(Messaging, AThreadCanStopItselfAndNeedsResumeToRunAgain) {
  Thread thread;
  EXPECT_THAT(thread.Name(), testing::StartsWith("Thread 0x"));
  ASSERT_TRUE(thread.SetName("worker", nullptr));
  ASSERT_TRUE(thread.SetPriority(Thread::Priority::kAboveNormal));
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start());
  EXPECT_FALSE(thread.SetName("other", nullptr));
  EXPECT_EQ(thread.Name(), "worker");
  EXPECT_FALSE(thread.SetPriority(Thread::Priority{3}));
  EXPECT_EQ(thread.CurrentPriority(), Thread::Priority::kAboveNormal);

  Target stopper([&] { thread.Stop(); });
  thread.SendSync(&stopper);
  EXPECT_EQ(stopper.handled, 1);
  // A stopped thread can be started again but still counts as quitting, so without Resume the
  // message is not handled. Only the second round handles one.
  for (const bool resume : {false, true}) {
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    if (resume) thread.Resume();
    ASSERT_TRUE(thread.Start());
    thread.SendSync(&_target);
    EXPECT_EQ(_target.handled, resume ? 1 : 0);
  }
}

TEST_F(Messaging, AWokenIdleThreadSleepsAgain) {
  CountingServer server;
  Thread thread(&server);
  ASSERT_TRUE(thread.Start());
  thread.Post(&_target);
  ASSERT_TRUE(WaitUntil([&] { return _target.handled == 1; }));
  // Gives the thread 50 ms in which to loop. One that did not go back to sleep would run far past
  // three waits.
  MainThread().Pump(50);
  EXPECT_LE(server.waits, 3);
}

TEST_F(Messaging, CrossedSendsFinish) {
  constexpr int kSends = 300;
  Thread a;
  Thread b;
  Target onA([&] { EXPECT_TRUE(a.IsCurrent()); });
  Target onB([&] { EXPECT_TRUE(b.IsCurrent()); });
  Target fromA([&] { b.SendSync(&onB); });
  Target fromB([&] { a.SendSync(&onA); });
  // Both queues are filled before either thread starts, so the sends cross from the beginning.
  // Each thread must serve the other's sends while it waits for its own, or both would block for
  // good.
  for (int i = 0; i < kSends; ++i) {
    a.Post(&fromA);
    b.Post(&fromB);
  }
  ASSERT_TRUE(a.Start() && b.Start());
  EXPECT_TRUE(WaitUntil([&] { return fromA.handled == kSends && fromB.handled == kSends; }));
  EXPECT_EQ(onA.handled + onB.handled, 2 * kSends);
}

TEST_F(Messaging, SendsFromPlainThreadsFinishWhenTheyRaceWithQuitting) {
  const size_t threads = ThreadRegistry::ThreadCount();
  for (int round = 0; round < 60; ++round) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    const auto sendUntilQuit = [&] {
      while (!thread.IsQuitting()) thread.SendSync(&_target);
      // A plain thread must be left unwrapped after its sends. The thread count at the end checks
      // the same.
      EXPECT_EQ(ThreadRegistry::CurrentThread(), nullptr);
    };
    // Declared after the thread, so both senders are joined before it is destroyed.
    const std::jthread first(sendUntilQuit);
    const std::jthread second(sendUntilQuit);
    // Zero to seven sends before Quit shift the moment at which it meets the other senders.
    for (int i = 0; i < round % 8; ++i) thread.SendSync(&_target);
    thread.Quit();
  }
  EXPECT_EQ(ThreadRegistry::ThreadCount(), threads);
}

TEST_F(Messaging, AnUnservedSenderIsReleasedAndKeepsItsPayload) {
  enum Ending { kCleared, kBodyEnds, kDestroyed };
  for (const Ending ending : {kCleared, kBodyEnds, kDestroyed}) {
    CountingServer server;
    Body nothing([] {});
    auto thread = std::make_unique<Thread>(&server);
    // Taken anew each round, because the payload on the stack adds one deletion when the round
    // ends.
    const int deletions = _deletions;
    CountedPayload payload(_deletions);
    std::jthread sender(
        [&, receiver = thread.get()] { receiver->SendSync(&_target, 1, &payload); });
    // The thread is not running yet, so this first wake comes from the sender and shows that its
    // message is queued.
    ASSERT_TRUE(WaitUntil([&] { return server.wakes == 1; }));

    if (ending == kCleared) thread->Clear(&_target, 1);
    // The body returns without ever serving the queue, so its end has to release the sender. The
    // later send, made after the body has ended, must return as well.
    if (ending == kBodyEnds) {
      ASSERT_TRUE(thread->Start(&nothing));
    }
    if (ending == kDestroyed) thread.reset();
    sender.join();
    if (ending == kBodyEnds) thread->SendSync(&_target);
    EXPECT_EQ(_target.handled, 0);
    EXPECT_EQ(_deletions, deletions);
  }
}

}  // namespace
}  // namespace kavrel::base
