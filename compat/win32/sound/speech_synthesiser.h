// What the microphone hears by default: vowels with a moving pitch, in phrases of two seconds with
// a second's pause, over a little noise. It is close enough to speech to exercise the voice path.
#pragma once

#include <array>
#include <cstdint>

namespace win32 {

class SpeechSynthesiser {
 public:
  explicit SpeechSynthesiser(uint32_t rateHz) : _rateHz(rateHz) {}

  int16_t Next();

 private:
  struct Resonator {
    void Tune(double centreHz, double widthHz, double rateHz);
    double Filter(double input);

    double gain = 0, a1 = 0, a2 = 0;
    double y1 = 0, y2 = 0;
  };

  void StartSyllable();

  const uint32_t _rateHz;
  uint32_t _syllable = 0;
  uint32_t _framesLeft = 0;
  double _loudness = 0;
  double _pitchHz = 0;
  double _phase = 0;
  uint32_t _noise = 1;
  std::array<Resonator, 3> _formants;
};

}  // namespace win32
