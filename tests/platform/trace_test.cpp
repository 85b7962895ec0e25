/*
 * Follows trace lines from the call that adds them, through the queue, to a callback or a file.
 * The queue and the file are also tested alone, as their limits take thousands of lines to reach.
 * The other tests share one trace for the whole process, which exists between CreateTrace and the
 * matching ReleaseTrace, so each test has to release what it creates.
 */
#include "platform/trace.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "platform/log/trace_file.h"
#include "platform/log/trace_queue.h"
#include "platform/thread.h"
#include "support/files.h"
#include "support/trace_capture.h"
#include "support/wait.h"

namespace kavrel {
namespace {

using testing::Each;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

/// The line with the digits of its time column, which starts at `at`, blanked.
std::string WithoutTime(std::string line, size_t at) {
  // Covers 22 characters from `at`, so the line has to reach at least that far.
  std::replace_if(line.begin() + at, line.begin() + at + 22, ::isdigit, ' ');
  return line;
}

std::string ThreadColumn() {
  const std::string id = std::to_string(CurrentThreadId());
  // Pads the id to ten columns: 1234 gets six spaces in front.
  return std::string(10 - id.size(), ' ') + id + "; ";
}

TEST(Trace, LinesHaveFixedColumns) {
  // The memory level is left out of this filter, so the first line below must not arrive.
  const test::TraceCapture capture(kTraceWarning | kTraceApiCall | 0x40);
  Tracer(kTraceVoice).Memory("filtered");
  Tracer(kTraceRtpRtcp, TraceId(1, -1)).Warning("first %d", 7);
  Trace::Add(kTraceApiCall, kTraceAudioCoding, -1, "second");
  Trace::Add(static_cast<TraceLevel>(0x40), static_cast<TraceModule>(13), 5, "third");
  Tracer(kTraceVoice).Warning("%s", std::string(300, 'x').c_str());

  // The long text is cut to fit. As the last one added, this line also shows that the earlier ones
  // have arrived.
  EXPECT_EQ(capture.WaitFor("xxx").size(), 254u);
  const auto lines = capture.Lines();
  ASSERT_GE(lines.size(), 4u);
  // The capture may hold lines from before, so the four are counted from the end.
  const auto last = lines.end() - 4;
  EXPECT_EQ(
      WithoutTime(last[0], 12),
      "WARNING   ; (  :  :  :    |     )     RTP/RTCP:    1    99;" + ThreadColumn() + "first 7");
  // An id of -1 is printed as a whole, while in the line above a channel of -1 within a combined
  // id appears as 99.
  EXPECT_EQ(
      WithoutTime(last[1], 12),
      "APICALL   ; (  :  :  :    |     ) AUDIO CODING:         -1;" + ThreadColumn() + "second");
  // Neither the level nor the module is a known one, so both columns are missing and the time
  // starts at 0.
  EXPECT_EQ(WithoutTime(last[2], 0), "(  :  :  :    |     ) " + ThreadColumn() + "third");
  EXPECT_THAT(lines, Each(Not(HasSubstr("filtered"))));
}

TEST(TraceQueue, DropsNewLinesWithASinkAndOldOnesWithout) {
  TraceQueue queue;
  for (int i = 0; i < 8100; ++i) queue.AddMessageToList(kTraceError, std::to_string(i), true);
  ASSERT_EQ(queue.Lines().size(), 8000u);
  EXPECT_EQ(queue.Lines()[7998].Text(), "7998");
  EXPECT_EQ(queue.Lines()[7999].Text(), "WARNING MISSING TRACE MESSAGES");

  queue.AddMessageToList(kTraceError, "newest", false);
  // Without a sink, a full queue sheds its oldest 6000 lines. 2000 remain, plus the new one.
  ASSERT_EQ(queue.Lines().size(), 2001u);
  EXPECT_EQ(queue.Lines().front().Text(), "6000");
  EXPECT_EQ(queue.Lines().back().Text(), "newest");
}

TEST(TraceFile, RollsOverToTheNextNumberOrToItsStart) {
  const test::TempDir directory;
  for (const bool numbered : {true, false}) {
    TraceFile file;
    ASSERT_TRUE(file.Open(directory.Path("call_log.txt"), numbered));
    for (uint32_t i = 0; i <= TraceFile::kMaxLines + 1; ++i) {
      // Checked before each line, so a file takes kMaxLines + 1 lines and the one after them is
      // the first to land in the new place.
      file.RollOverIfFull();
      file.WriteLine(i <= TraceFile::kMaxLines ? "old" : "new");
    }
  }
  EXPECT_EQ(test::ReadTextFile(directory.Path("call_log_1.txt")).size(), 4u * 100001);
  EXPECT_EQ(test::ReadTextFile(directory.Path("call_log_2.txt")), "new\n");
  // Without numbers, writing goes on from the start of the same file. Both words have the same
  // length, so one old line is replaced exactly.
  EXPECT_EQ(test::ReadTextFile(directory.Path("call_log.txt")).substr(0, 8), "new\nold\n");
}

TEST(Trace, FileGetsAHeadingAndEveryLineUpToTheRelease) {
  const test::TempDir directory;
  const std::string path = directory.Path("trace.txt");
  EXPECT_EQ(Trace::SetTraceFile(path.c_str()), -1);

  Trace::CreateTrace();
  // Added while there is nowhere to write, it waits in the queue until a file is set.
  Tracer(kTraceFile).Error("before the file");
  EXPECT_EQ(Trace::SetTraceFile(directory.Path("no/such.txt").c_str()), -1);
  EXPECT_EQ(Trace::SetTraceFile(path.c_str()), 0);
  Tracer(kTraceFile).Error("last words");
  // Must write out what is still queued, as nothing waits for the last line.
  Trace::ReleaseTrace();

  const std::string text = test::ReadTextFile(path);
  EXPECT_THAT(text, StartsWith("Local Date: "));
  // 12 characters of label and 11 of date make 23. Another 13 and 8 for the time lead to 44.
  EXPECT_EQ(text.find(" Local Time: "), 23u);
  EXPECT_EQ(text.find("\nBuild info: "), 44u);
  EXPECT_THAT(text, HasSubstr("; before the file\n"));
  EXPECT_THAT(text, HasSubstr("; last words\n"));
}

TEST(Trace, SurvivesCreationAndReleaseUnderCallers) {
  std::atomic<bool> done = false;
  const auto add = [&] {
    while (!done) Tracer(kTraceVoice).Error("racing");
  };
  const auto own = [] {
    for (int i = 0; i < 30; ++i) {
      Trace::CreateTrace();
      Trace::ReleaseTrace();
    }
  };
  {
    const std::jthread adders[] = {std::jthread(add), std::jthread(add)};
    {
      // Two threads create and release at once, so either may drop the last reference while lines
      // are being added.
      const std::jthread other(own);
      own();
    }
    // Set after the owners are joined but before the adders are, which would otherwise loop
    // forever.
    done = true;
  }
  EXPECT_EQ(Trace::SetTraceCallback(nullptr), -1);

  const test::TraceCapture capture;
  Tracer(kTraceVoice).Error("afterwards");
  EXPECT_THAT(capture.WaitFor("afterwards"), EndsWith("afterwards"));
}

TEST(Trace, CallbackMayDropTheLastReference) {
  struct Releaser : TraceCallback {
    void Print(TraceLevel, const char*, int32_t) override {
      // Removes the callback and the trace from within a call made by that trace. A release that
      // waited for this call to end would wait for itself.
      Trace::SetTraceCallback(nullptr);
      Trace::ReleaseTrace();
      // Comes last, because the test may go on and destroy this object once the flag is set.
      released = true;
    }
    std::atomic<bool> released = false;
  } releaser;

  Trace::CreateTrace();
  // Queued before the callback is set, so there is a line to print as soon as it is.
  Tracer(kTraceVoice).Error("trigger");
  Trace::SetTraceCallback(&releaser);
  EXPECT_TRUE(test::WaitUntil([&] { return releaser.released.load(); }));
  Trace::CreateTrace();
  Trace::ReleaseTrace();
  EXPECT_EQ(Trace::SetTraceCallback(nullptr), -1);
}

}  // namespace
}  // namespace kavrel
