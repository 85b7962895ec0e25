// One end of a 16 kHz call with echo and noise, and SpeexDSP's answer to it.
#pragma once

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include "audio_processing/scene.h"

namespace kavrel {

inline constexpr int kRate = 16000;
inline constexpr int kFrameSamples = kRate / 100;
inline constexpr int kSeconds = 20;
inline constexpr int kReportedDelayMs = 0;  // SpeexDSP has no way to be told of one.
inline constexpr int kEchoDelayMs = 15;

struct Scene {
  test::Samples farEnd = test::Speech(kRate, kSeconds);
  test::Samples echo = test::Echo(farEnd, kRate, kEchoDelayMs);
  test::Samples noise = test::WhiteNoise(1, farEnd.size(), 100);
  test::Samples silence = test::Samples(farEnd.size());
  test::Samples nearEnd = test::Mixed(echo, noise);
};

class SpeexChain {
 public:
  explicit SpeexChain(bool gainControl) {
    int rate = kRate;
    int enabled = gainControl ? 1 : 0;
    speex_echo_ctl(_canceller.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    speex_preprocess_ctl(_preprocessor.get(), SPEEX_PREPROCESS_SET_ECHO_STATE, _canceller.get());
    speex_preprocess_ctl(_preprocessor.get(), SPEEX_PREPROCESS_SET_AGC, &enabled);
  }

  void Process(const int16_t* farEnd, const int16_t* nearEnd, int16_t* out) {
    speex_echo_cancellation(_canceller.get(), nearEnd, farEnd, out);
    speex_preprocess_run(_preprocessor.get(), out);
  }

 private:
  Owned<SpeexEchoState, &speex_echo_state_destroy> _canceller{
      speex_echo_state_init(kFrameSamples, 768)};
  Owned<SpeexPreprocessState, &speex_preprocess_state_destroy> _preprocessor{
      speex_preprocess_state_init(kFrameSamples, kRate)};
};

}  // namespace kavrel
