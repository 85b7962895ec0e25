// One end of a 16 kHz call with echo and noise, our answer to it and SpeexDSP's.
#pragma once

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include "audio_processing/scene.h"

namespace kavrel {

using Scene = test::CallScene;

inline constexpr int kRate = Scene::kRateHz;
inline constexpr int kFrameSamples = kRate / 100;
inline constexpr int kSeconds = Scene::kSeconds;
inline constexpr int kReportedDelayMs = 0;  // SpeexDSP has no way to be told of one.

class OrvaneChain {
 public:
  explicit OrvaneChain(bool gainControl) {
    test::Require(_apm->echo_cancellation()->Enable(true));
    test::Require(_apm->noise_suppression()->set_level(NoiseSuppression::kHigh));
    test::Require(_apm->noise_suppression()->Enable(true));
    test::Require(_apm->gain_control()->set_mode(GainControl::kAdaptiveDigital));
    test::Require(_apm->gain_control()->Enable(gainControl));
  }

  void Process(const int16_t* farEnd, const int16_t* nearEnd, int16_t* out) {
    // The scene's frames fit.
    static_cast<void>(
        _frame.UpdateFrame(0, 0, farEnd, kFrameSamples, kRate, kNormalSpeech, kVadUnknown));
    test::Require(_apm->AnalyzeReverseStream(&_frame));
    static_cast<void>(
        _frame.UpdateFrame(0, 0, nearEnd, kFrameSamples, kRate, kNormalSpeech, kVadUnknown));
    test::Require(_apm->set_stream_delay_ms(kReportedDelayMs));
    test::Require(_apm->ProcessStream(&_frame));
    std::ranges::copy(_frame.Samples(), out);
  }

 private:
  test::Processor _apm = test::MakeProcessor(kRate);
  AudioFrame _frame;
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
