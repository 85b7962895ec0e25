// A simulated room and sound card for the audio processing module's tests and benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_processing/audio_processing.h"
#include "platform/audio_frame.h"
#include "platform/owned.h"
#include "support/measures.h"
#include "support/signals.h"
#include "support/speech.h"

namespace kavrel::test {

using Processor = Owned<AudioProcessing, &AudioProcessing::Destroy>;

inline void Require(int result) {
  if (result != 0) throw std::runtime_error("audio processing error " + std::to_string(result));
}

inline Processor MakeProcessor(int rateHz) {
  Processor processor(AudioProcessing::Create(0));
  Require(processor->set_sample_rate_hz(rateHz));
  return processor;
}

/// The signal's `index`-th 10 ms.
inline AudioFrame FrameOf(SampleView signal, int rateHz, size_t index = 0, int channels = 1) {
  const auto length = static_cast<uint16_t>(rateHz / 100);
  AudioFrame frame;
  // The scenes' frames fit.
  static_cast<void>(frame.UpdateFrame(0, 0, &signal[index * length * channels], length, rateHz,
                                      kNormalSpeech, kVadUnknown, static_cast<uint8_t>(channels)));
  return frame;
}

inline SampleView From(SampleView signal, double seconds, int rateHz) {
  return signal.subspan(static_cast<size_t>(seconds * rateHz));
}

/// By how many dB `after` is weaker than `before`, from a given time on.
inline double RemovedDb(SampleView before, SampleView after, double fromSeconds, int rateHz) {
  return LevelDb(From(before, fromSeconds, rateHz)) - LevelDb(From(after, fromSeconds, rateHz));
}

/// The far end as a microphone hears it: after `delayMs`, with reflections for another 20 ms, and
/// `lossDb` weaker. Each seed is another room.
inline Samples Echo(SampleView farEnd, int rateHz, int delayMs, double lossDb = 10,
                    uint64_t room = 1) {
  Random random(room);
  std::vector<double> sum(farEnd.size());
  for (int reflection = 0; reflection < 20; ++reflection) {
    const double lateMs = reflection == 0 ? 0 : 20 * random.Uniform();
    const double gain = reflection == 0 ? 1 : 0.4 * random.Gaussian() * std::exp(-lateMs / 6);
    const auto delay = static_cast<size_t>((delayMs + lateMs) * rateHz / 1000);
    for (size_t i = delay; i < sum.size(); ++i) sum[i] += gain * farEnd[i - delay];
  }
  double power = 0;
  for (const double value : sum) power += value * value / static_cast<double>(sum.size());
  const double scale = Rms(farEnd) / std::sqrt(power) * std::pow(10, -lossDb / 20);
  Samples echo(sum.size());
  std::ranges::transform(sum, echo.begin(), [&](double value) { return ToSample(scale * value); });
  return echo;
}

/// A quiet microphone's own noise, at -70 dBFS.
inline Samples WithHiss(SampleView signal) {
  return Mixed(signal, WhiteNoise(7, signal.size(), 10));
}

/// One end of a 16 kHz call, as the benchmarks measure it: 20 s of speech from the far end come
/// back 15 ms late as echo, over white noise at -50 dBFS.
struct CallScene {
  static constexpr int kRateHz = 16000;
  static constexpr int kSeconds = 20;
  static constexpr int kEchoDelayMs = 15;

  Samples farEnd = Speech(kRateHz, kSeconds);
  Samples echo = Echo(farEnd, kRateHz, kEchoDelayMs);
  Samples noise = WhiteNoise(1, farEnd.size(), 100);
  Samples silence = Samples(farEnd.size());
  Samples nearEnd = Mixed(echo, noise);
};

/// Plays `farEnd` (if not empty) and captures `nearEnd`, frame by frame; returns the cleaned
/// signal. `beforeCapture` is called with each frame's index.
inline Samples RunCall(AudioProcessing& processor, SampleView farEnd, SampleView nearEnd,
                       int delayMs = 0, const std::function<void(size_t)>& beforeCapture = {}) {
  const int rateHz = processor.sample_rate_hz();
  const int channels = processor.num_input_channels();
  Samples output;
  for (size_t i = 0; i < nearEnd.size() / (rateHz / 100 * channels); ++i) {
    if (!farEnd.empty()) {
      AudioFrame render = FrameOf(farEnd, rateHz, i, processor.num_reverse_channels());
      Require(processor.AnalyzeReverseStream(&render));
    }
    Require(processor.set_stream_delay_ms(delayMs));
    if (beforeCapture) beforeCapture(i);
    AudioFrame capture = FrameOf(nearEnd, rateHz, i, channels);
    Require(processor.ProcessStream(&capture));
    output.insert(output.end(), capture.Samples().begin(), capture.Samples().end());
  }
  return output;
}

}  // namespace kavrel::test
