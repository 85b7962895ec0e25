// Keypad digits from one engine to the other's speaker, where spandsp's detector listens.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "system/digit_detector.h"
#include "system/listening.h"
#include "win32_control/kernel.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
// A key's index is its telephone event code: '0' is 0, '*' is 10, '#' is 11 and 'D' is 15.
constexpr std::string_view kKeys = "0123456789*#ABCD";
constexpr int kEventPayloadType = 106;

TEST(Digits, AllSixteenArriveInOrderInBandAndOutOfBand) {
  const struct {
    const char* codec;
    int frequencyHz;
    bool outOfBand;
    double loss;
  } cases[] = {{"PCMU", 8000, false, 0}, {"G722", 16000, false, 0}, {"PCMA", 8000, true, 0},
               {"G722", 16000, true, 0}, {"L16", 16000, true, 0},   {"PCMU", 8000, true, 0.05}};
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << test.codec << " " << test.outOfBand << " " << test.loss);
    win32::SteppedClock clock;
    TwoEngineCall call;
    call.advanceClock = [&](uint32_t ms) { clock.Advance(ms); };
    const int channel = call.Connect(call.alice.Codec(test.codec, test.frequencyHz));
    std::string events;
    call.toBob.onSent = [&](const WirePacket& packet) {
      // The marker bit is set on the packet that opens an event, so its updates and repeats do not
      // add the key again.
      if (!packet.rtcp && packet.PayloadType() == kEventPayloadType && packet.Marker()) {
        events += kKeys.at(packet.Payload()[0]);
      }
    };
    call.Listen(500);

    call.toBob.rtp.conditions.loss = test.loss;
    // All sixteen are requested before the next Listen, so the engine has to queue them and keep
    // their order itself.
    for (int code = 0; code < std::ssize(kKeys); ++code) {
      ASSERT_EQ(call.alice.dtmf.SendTelephoneEvent(channel, code, test.outOfBand, 160, 10), 0);
    }
    EXPECT_EQ(DetectDigits(call.Listen(6000), kRateHz), kKeys);
    // In band the keys travel as sound, so no event packet may have been sent and the string has
    // to be empty.
    EXPECT_EQ(events, test.outOfBand ? kKeys : "");
  }
}

}  // namespace
}  // namespace kavrel::test
