// The cost of carrying 20 ms of audio through RTP, beside that of coding it.
#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <array>
#include <cstdint>

#include "platform/owned.h"
#include "rtp_rtcp/rtp_rtcp.h"
#include "support/allocation_counter.h"
#include "support/speech.h"

namespace kavrel {
namespace {

constexpr int8_t kG722 = 9;
constexpr int kFrameSamples = 320;
constexpr int kFrameBytes = 160;

// Two modules, the first sending straight into the second.
class Call : private Transport, private RtpPayloadReceiver {
 public:
  Call() {
    // A set-up that the module's tests show to work.
    static_cast<void>(_sender->RegisterSendTransport(this));
    static_cast<void>(_sender->RegisterSendPayload("G722", kG722, 16000, 1, 64000));
    static_cast<void>(_sender->SetRTCPStatus(RTCPMethod::kCompound));
    static_cast<void>(_sender->SetSendingStatus(true));
    static_cast<void>(_receiver->RegisterIncomingDataCallback(this));
    static_cast<void>(_receiver->RegisterReceivePayload("G722", kG722, 16000, 1, 64000));
  }

  void CarryFrame() {
    _timestamp += kFrameBytes;
    // What arrives is counted in `delivered`.
    static_cast<void>(_sender->SendOutgoingData(kAudioFrameSpeech, kG722, _timestamp, _frame.data(),
                                                kFrameBytes, nullptr, nullptr));
  }

  int64_t delivered = 0;

 private:
  int SendPacket(int, const void* data, int len) override {
    // What arrives is counted in `delivered`.
    static_cast<void>(
        _receiver->IncomingPacket(static_cast<const uint8_t*>(data), static_cast<uint16_t>(len)));
    return len;
  }
  int SendRTCPPacket(int, const void*, int len) override { return len; }
  int32_t OnReceivedPayloadData(const uint8_t*, uint16_t, const RTPHeaderInfo*) override {
    ++delivered;
    return 0;
  }

  const Owned<RtpRtcp, &DestroyRtpRtcp> _sender{CreateRtpRtcp(1, true)};
  const Owned<RtpRtcp, &DestroyRtpRtcp> _receiver{CreateRtpRtcp(2, true)};
  std::array<uint8_t, kFrameBytes> _frame{};
  uint32_t _timestamp = 0;
};

void SendAndReceivePacket(benchmark::State& state) {
  Call call;
  uint64_t allocations = 0;
  for ([[maybe_unused]] auto _ : state) {
    const uint64_t before = test::ThreadAllocations();
    call.CarryFrame();
    allocations += test::ThreadAllocations() - before;
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (call.delivered != state.iterations()) state.SkipWithError("packets were lost");
}
BENCHMARK(SendAndReceivePacket)->Name("RtpPacketAgainstItsG722/orvane");

// Encoding and decoding, as a packet is both sent and received.
void CodePacket(benchmark::State& state) {
  const test::Samples speech = test::Speech(16000, 2);
  const Owned<g722_encode_state_t, &g722_encode_free> encoder{g722_encode_init(nullptr, 64000, 0)};
  const Owned<g722_decode_state_t, &g722_decode_free> decoder{g722_decode_init(nullptr, 64000, 0)};
  std::array<uint8_t, kFrameBytes> bytes{};
  std::array<int16_t, kFrameSamples> samples{};
  size_t position = 0;
  for ([[maybe_unused]] auto _ : state) {
    g722_encode(encoder.get(), bytes.data(), &speech[position], kFrameSamples);
    g722_decode(decoder.get(), samples.data(), bytes.data(), kFrameBytes);
    position = (position + kFrameSamples) % speech.size();
  }
}
BENCHMARK(CodePacket)->Name("RtpPacketAgainstItsG722/spandsp");

}  // namespace
}  // namespace kavrel
