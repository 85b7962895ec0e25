// What the whole-call tests share: the codecs a call can use, and ways of judging what was heard.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/two_engine_call.h"

namespace kavrel::test {

/// The entries of the engine's codec list that carry speech.
std::vector<CodecInst> SendCodecs(const TestEngine& engine);

/// Such as "L16/16000".
std::string NameOf(const CodecInst& codec);

/// RTP timestamp units in a second. G.722 counts at half its rate (RFC 3551, 4.5.2).
int RtpClockHz(const CodecInst& codec);

/// How much of `said` is in `heard`, from 0 to 1: the correlation of the waveforms, weighted by
/// energy. Each quarter second is aligned by itself, because a jitter buffer changes the delay.
/// The rate is a multiple of 8000.
double Likeness(SampleView said, SampleView heard, int rateHz);

/// Waveform codecs score about 0.9, iLBC 0.75 and other speech 0.15.
inline constexpr double kSameSpeech = 0.6;

void Append(Samples& signal, SampleView more);

/// A media processor made from a function, which gets interleaved samples.
class Tap : public OrvMediaProcessor {
 public:
  using Action = std::function<void(int channel, std::span<int16_t> samples, bool stereo)>;

  explicit Tap(Action action) : _action(std::move(action)) {}

  void Process(int channel, ProcessingTypes /*type*/, int16_t audio10ms[], int samplesPerChannel,
               int /*samplingFreqHz*/, bool isStereo) override {
    _action(channel, std::span(audio10ms, samplesPerChannel * (isStereo ? 2 : 1)), isStereo);
  }

 private:
  const Action _action;
};

}  // namespace kavrel::test
