/*
 * Sends malformed RTP, RTCP and payloads into an Endpoint and checks how the refusals are traced.
 * The first test captures at debug level and waits for the exact reason; the second captures with
 * a coarser filter and checks that no such line gets through.
 */
#include <gmock/gmock.h>

#include "endpoint.h"
#include "platform/trace.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// An RTP header without its first two bytes, which the cases put in front to choose the flags and
// the payload type.
const std::string kRtpHeader = "0001 00000000 22222222";
const std::string kFeedback = "22222222 11111111";

TEST(Refusals, EachParserSaysWhatWasWrong) {
  const TraceCapture trace(kTraceDebug);
  // In the first case, 8f asks for 15 CSRCs, or 60 bytes, but only 8 follow the 12-byte header,
  // hence the 20 bytes in the reason. The medium decides which payload parsers a packet can reach.
  const struct {
    Medium medium;
    std::string packet;
    const char* reason;
  } cases[] = {
      {Medium::kAudio, "8f00" + kRtpHeader + "00000001 00000002",
       "RTP header: 15 CSRCs in a datagram of 20 bytes"},
      {Medium::kAudio, "9000" + kRtpHeader + "bede0005 00000000",
       "RTP header: an extension of 5 words runs past a datagram of 20 bytes"},
      {Medium::kAudio, "a000" + kRtpHeader + "aabb0000",
       "RTP header: a padding count of 0, which leaves out its own byte"},
      {Medium::kAudio, "80c90001 22222222 43cd0002 " + kFeedback,
       "RTCP: a packet of version 1, not 2"},
      {Medium::kAudio, "83cd0003 " + kFeedback + " 33333333", "RTCP: the TMMBR item is cut short"},
      {Medium::kAudio, "81ca0002 22222222 01017c00", "RTCP: a CNAME with the character 0x7c"},
      {Medium::kVideo, "8078" + kRtpHeader + "8080", "VP8: a payload descriptor that runs past 2"},
      {Medium::kVideo, "8022" + kRtpHeader + "0000", "H.263: an RFC 2190 payload of 2 bytes"},
      {Medium::kVideo, "807f" + kRtpHeader + "f8001005 78aabb",
       "RED: a media block with a timestamp offset of 4"},
  };
  for (const auto& test : cases) {
    Endpoint endpoint(test.medium);
    endpoint.Receive(Hex(test.packet));
    EXPECT_THAT(trace.WaitFor(test.reason), HasSubstr("DEBUG")) << test.reason;
  }
}

// The engine's filter lets through state, warnings, errors and API calls.
TEST(Refusals, StayOutOfTheEnginesLog) {
  constexpr uint32_t kEngineFilter =
      kTraceStateInfo | kTraceWarning | kTraceError | kTraceCritical | kTraceApiCall;
  const TraceCapture trace(kEngineFilter);
  Endpoint endpoint;
  EXPECT_EQ(endpoint.Receive(Hex("8f00" + kRtpHeader)), -1);
  // Traced after the refusal and then waited for, so a line about the refusal would have arrived
  // by now. Without this marker, its absence would prove nothing.
  Trace::Add(kTraceStateInfo, kTraceRtpRtcp, kNoTraceId, "the packet is behind");
  ASSERT_THAT(trace.WaitFor("the packet is behind"), HasSubstr("behind")) << "the marker line";
  for (const std::string& line : trace.Lines()) EXPECT_THAT(line, Not(HasSubstr("RTP header")));
}

}  // namespace
}  // namespace kavrel::test
