// An engine whose audio and network are the test's, and which hears what it sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "support/signals.h"
#include "support/test_engine.h"
#include "support/trace_capture.h"

namespace kavrel::test {

struct RtpPacket {
  int PayloadType() const { return bytes[1] & 0x7F; }
  bool Marker() const { return (bytes[1] & 0x80) != 0; }
  uint16_t SequenceNumber() const { return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]); }
  uint32_t Timestamp() const;
  Bytes Payload() const { return {bytes.begin() + 12, bytes.end()}; }

  int channel = 0;
  Bytes bytes;
};

/// A packet from a peer, with 20 ms of payload for a codec of 64 kbit/s.
Bytes MakeRtp(uint8_t payloadType, uint16_t sequenceNumber, uint32_t timestamp,
              const std::vector<uint32_t>& csrcs = {});

/// Keeps the RTP that it is given and discards the RTCP.
class CollectingTransport : public Transport {
 public:
  std::vector<RtpPacket> Take();

  int SendPacket(int channel, const void* data, int len) override;
  int SendRTCPPacket(int /*channel*/, const void* /*data*/, int len) override { return len; }

 private:
  std::mutex _mutex;
  std::vector<RtpPacket> _packets;
};

/// An initialised engine with external recording and playout at 16 kHz and no gain control. Every
/// channel receives what it sends.
class LoopedEngineTest : public testing::Test, protected TestEngine {
 protected:
  static constexpr int kRateHz = 16000;
  static constexpr size_t kBlock = 160;

  void SetUp() override;
  void TearDown() override { base.Terminate(); }

  /// A new channel that is not started.
  int AddChannel(std::string_view codecName = "L16", int frequencyHz = kRateHz);
  int StartCall(std::string_view codecName = "L16", int frequencyHz = kRateHz);

  /// Runs the engine for as long as `microphone` lasts, and returns what it plays.
  Samples Talk(SampleView microphone);
  Samples Listen(int ms) { return Talk(Samples(ms / 10 * kBlock)); }

  std::vector<RtpPacket> SentOn(int channel) const;
  int Inject(int channel, const Bytes& packet);

  CollectingTransport transport;
  std::vector<RtpPacket> sent;
  bool looped = true;
};

/// Waits for a line at `levelTag` ("ERROR", "DEBUGINFO" and so on) whose message is `message`
/// itself, not a longer one.
[[nodiscard]] bool TracedAs(const TraceCapture& trace, std::string_view levelTag,
                            std::string_view message);

/// The last 100 ms at 16 kHz, by when a change has come through the jitter buffer.
inline Samples Tail(const Samples& signal) { return {signal.end() - 1600, signal.end()}; }

}  // namespace kavrel::test
