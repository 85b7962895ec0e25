// Runs one piece of work of the benchmarks a fixed number of times, for an instruction counter:
//
//   valgrind --tool=callgrind --toggle-collect='*Measured*' instruction_counts EchoNoiseGain/orvane
//
// Unlike a time, the count does not depend on what else the machine is doing. Only the calls inside
// Measured() are counted, not the reading of the speech or the setting up of the scene.
#include <speex/speex_resampler.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "echo_scene.h"
#include "signal_processing/resampler.h"

namespace kavrel {
namespace {

using test::Require;

constexpr int kCountedSeconds = 30;
constexpr int kFramesPerSecond = 100;

[[gnu::noinline]] void Measured(const std::function<void()>& work) { work(); }

// Passes the near end through, so that what the scene itself costs can be taken off.
class NoChain {
 public:
  explicit NoChain(bool /*gainControl*/) {}
  void Process(const int16_t* /*farEnd*/, const int16_t* nearEnd, int16_t* out) {
    std::copy_n(nearEnd, kFrameSamples, out);
  }
};

// As the benchmark does: the 20 s scene, over and over.
template <typename Chain>
void EchoNoiseGain() {
  const Scene scene;
  Chain chain(true);
  std::array<int16_t, kFrameSamples> output{};
  Measured([&] {
    size_t position = 0;
    for (int frame = 0; frame < kCountedSeconds * kFramesPerSecond; ++frame) {
      chain.Process(&scene.farEnd[position], &scene.nearEnd[position], output.data());
      position = (position + kFrameSamples) % scene.farEnd.size();
    }
  });
}

template <typename Convert>
void Resample(int inHz, Convert convert) {
  const test::Samples speech = test::Speech(inHz, kCountedSeconds);
  const auto frame = static_cast<size_t>(inHz / kFramesPerSecond);
  std::array<int16_t, 480> out{};
  Measured([&] {
    for (size_t i = 0; i < speech.size(); i += frame) convert(&speech[i], frame, out);
  });
}

template <int InHz, int OutHz>
void ResampleOrvane() {
  Resampler resampler(InHz, OutHz, kResamplerMono);
  Resample(InHz, [&](const int16_t* in, size_t length, std::array<int16_t, 480>& out) {
    int written = 0;
    Require(resampler.Push(in, static_cast<int>(length), out.data(), std::ssize(out), written));
  });
}

template <int InHz, int OutHz>
void ResampleSpeexdsp() {
  const Owned<SpeexResamplerState, &speex_resampler_destroy> resampler(
      speex_resampler_init(1, InHz, OutHz, SPEEX_RESAMPLER_QUALITY_VOIP, nullptr));
  Resample(InHz, [&](const int16_t* in, size_t length, std::array<int16_t, 480>& out) {
    auto consumed = static_cast<spx_uint32_t>(length);
    auto room = static_cast<spx_uint32_t>(out.size());
    speex_resampler_process_int(resampler.get(), 0, in, &consumed, out.data(), &room);
  });
}

const std::map<std::string, std::function<void()>> kWork = {
    {"EchoNoiseGain/orvane", EchoNoiseGain<OrvaneChain>},
    {"EchoNoiseGain/speexdsp", EchoNoiseGain<SpeexChain>},
    {"EchoNoiseGain/none", EchoNoiseGain<NoChain>},
    {"Resample48To16/orvane", ResampleOrvane<48000, 16000>},
    {"Resample48To16/speexdsp", ResampleSpeexdsp<48000, 16000>},
    {"Resample16To48/orvane", ResampleOrvane<16000, 48000>},
    {"Resample16To48/speexdsp", ResampleSpeexdsp<16000, 48000>},
};

}  // namespace
}  // namespace kavrel

int main(int argc, char** argv) {
  const auto work = argc == 2 ? kavrel::kWork.find(argv[1]) : kavrel::kWork.end();
  if (work == kavrel::kWork.end()) {
    std::printf("usage: %s WORK, which is %d s of one of these:\n", argv[0],
                kavrel::kCountedSeconds);
    for (const auto& [name, run] : kavrel::kWork) std::printf("  %s\n", name.c_str());
    return argc == 1 ? 0 : 2;
  }
  work->second();
  return 0;
}
