// In-band tones as spandsp's detector hears them on the wire.
#include <gtest/gtest.h>
#include <spandsp.h>

#include <array>

#include "looped_engine.h"

namespace kavrel::test {
namespace {

using InbandTones = LoopedEngineTest;

TEST_F(InbandTones, AllSixteenReplaceSpeechAndPassTheMute) {
  const int channel = StartCall("PCMU", 8000);
  ASSERT_EQ(volume.SetInputMute(channel, true), 0);
  for (int code = 0; code < 16; ++code) {
    ASSERT_EQ(dtmf.SendTelephoneEvent(channel, code, false, 100, 10), 0);
  }
  ASSERT_EQ(dtmf.SendTelephoneEvent(channel, 15, false, 100, 10), 0);
  Talk(WhiteNoise(1, 4 * kRateHz, 8000));

  const Owned<dtmf_rx_state_t, &dtmf_rx_free> detector(dtmf_rx_init(nullptr, nullptr, nullptr));
  for (const RtpPacket& packet : sent) {
    Samples samples;
    for (const uint8_t code : packet.Payload()) samples.push_back(ulaw_to_linear(code));
    dtmf_rx(detector.get(), samples.data(), static_cast<int>(samples.size()));
  }
  std::array<char, 32> digits{};
  dtmf_rx_get(detector.get(), digits.data(), digits.size() - 1);
  EXPECT_STREQ(digits.data(), "0123456789*#ABCDD");
}

}  // namespace
}  // namespace kavrel::test
