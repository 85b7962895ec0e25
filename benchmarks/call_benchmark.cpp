// Whole calls through the public interfaces. An iteration is 10 ms, in both directions, at one end.
#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <vector>

#include "echo_scene.h"
#include "platform/byte_io.h"
#include "support/allocation_counter.h"
#include "support/two_engine_call.h"

namespace kavrel {
namespace {

using test::SampleView;

constexpr int kSettlingFrames = 300;

/// Hands out the frames of the scene, over and over.
class Frames {
 public:
  struct Frame {
    SampleView farEnd;
    SampleView nearEnd;
    size_t index;
  };

  Frame Next() {
    const size_t index = _count++ % (kScene.farEnd.size() / kFrameSamples);
    const auto cut = [&](SampleView all) {
      return all.subspan(index * kFrameSamples, kFrameSamples);
    };
    return {cut(kScene.farEnd), cut(kScene.nearEnd), index};
  }

 private:
  static inline const Scene kScene;
  size_t _count = 0;
};

/// The end that is measured. Its peer's packets are recorded beforehand and replayed to every
/// channel, with sequence numbers and timestamps that run on.
class MeasuredEnd {
 public:
  explicit MeasuredEnd(int channels) : _channels(channels) {
    _end.Must(_end.processing.SetEcStatus(true));
    _end.Must(_end.processing.SetNsStatus(true, kNoiseHigh));
    _end.Must(_end.processing.SetAgcStatus(true, kGainAdaptiveDigital));
    const int64_t before = test::LiveBytes();
    for (int i = 0; i < channels; ++i) _end.Start(_end.AddChannel(_end.Codec("G722", kRate)));
    for (int i = 0; i < kSettlingFrames; ++i) Step();
    _channelBytes = test::LiveBytes() - before;
  }

  void Step() {
    const auto frame = _frames.Next();
    if (frame.index % 2 == 0) Deliver(_peerPackets[frame.index / 2]);
    benchmark::DoNotOptimize(_end.Play());
    _end.Record(frame.nearEnd);
    _end.transport.Take();
  }

  /// The best of several runs, in microseconds of processor time.
  double StepCost() {
    constexpr int kSteps = 1000;
    std::clock_t best = std::numeric_limits<std::clock_t>::max();
    for (int run = 0; run < 4; ++run) {
      const std::clock_t start = std::clock();
      for (int i = 0; i < kSteps; ++i) Step();
      best = std::min(best, std::clock() - start);
    }
    return 1e6 * static_cast<double>(best) / CLOCKS_PER_SEC / kSteps;
  }

  double KilobytesPerChannel() const {
    return static_cast<double>(_channelBytes) / 1e3 / _channels;
  }

 private:
  static std::vector<test::WirePacket> RecordPeer() {
    test::Party peer;
    peer.Start(peer.AddChannel(peer.Codec("G722", kRate)));
    std::vector<test::WirePacket> packets;
    Frames frames;
    for (int i = 0; i < kSeconds * 100; ++i) {
      peer.Record(frames.Next().farEnd);
      for (const auto& packet : peer.transport.Take()) {
        if (!packet.rtcp) packets.push_back(packet);
      }
    }
    return packets;
  }

  void Deliver(test::WirePacket packet) {
    constexpr uint32_t kTicksPerPacket = 160;
    ByteWriter header(packet.bytes);
    header.Skip(2);
    header.U16(++_delivered);
    header.U32(_delivered * kTicksPerPacket);
    for (packet.channel = 0; packet.channel < _channels; ++packet.channel) _end.Receive(packet);
  }

  const std::vector<test::WirePacket> _peerPackets = RecordPeer();
  const int _channels;
  test::Party _end;
  Frames _frames;
  uint32_t _delivered = 0;
  int64_t _channelBytes = 0;
};

void OrvaneCall(benchmark::State& state) {
  MeasuredEnd end(1);
  const uint64_t before = test::ThreadAllocations();
  for ([[maybe_unused]] auto _ : state) end.Step();
  const uint64_t allocations = test::ThreadAllocations() - before;
  state.counters["new_calls"] = static_cast<double>(allocations);
}
BENCHMARK(OrvaneCall)->Name("WholeCall/orvane");

// Only the signal processing: no packets, jitter buffer, mixing or statistics.
void PeersCall(benchmark::State& state) {
  SpeexChain chain(true);
  const Owned<g722_encode_state_t, &g722_encode_free> encoder(g722_encode_init(nullptr, 64000, 0));
  const Owned<g722_decode_state_t, &g722_decode_free> decoder(g722_decode_init(nullptr, 64000, 0));
  Frames frames;
  std::array<int16_t, kFrameSamples> samples;
  std::array<uint8_t, kFrameSamples / 2> payload;
  for ([[maybe_unused]] auto _ : state) {
    const auto frame = frames.Next();
    chain.Process(frame.farEnd.data(), frame.nearEnd.data(), samples.data());
    g722_encode(encoder.get(), payload.data(), samples.data(), kFrameSamples);
    g722_decode(decoder.get(), samples.data(), payload.data(), payload.size());
    benchmark::DoNotOptimize(samples);
  }
}
BENCHMARK(PeersCall)->Name("WholeCall/speexdsp+spandsp");

void ThirtyTwoChannels(benchmark::State& state) {
  static const double kOne = MeasuredEnd(1).StepCost();
  static const double kAddedAt4 = (MeasuredEnd(4).StepCost() - kOne) / 3;
  static const double kAddedAt32 = (MeasuredEnd(32).StepCost() - kOne) / 31;

  MeasuredEnd end(32);
  for ([[maybe_unused]] auto _ : state) end.Step();
  state.counters["us_added_at_4"] = kAddedAt4;
  state.counters["us_added_at_32"] = kAddedAt32;
  state.counters["kB_each"] = end.KilobytesPerChannel();
}
BENCHMARK(ThirtyTwoChannels)->Name("32Channels/orvane");

}  // namespace
}  // namespace kavrel
