/*
 * Produces an endless mono signal one sample at a time. Next drives everything: when a syllable
 * runs out, StartSyllable picks the vowel, loudness and pitch of the following one, and each
 * sample then passes through three resonators in series. The filters keep their history when
 * retuned, and the noise starts from a fixed seed, so two objects with the same rate give the same
 * sound.
 */
#include "sound/speech_synthesiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace win32 {
namespace {

constexpr uint32_t kSyllablesPerSecond = 5;
constexpr uint32_t kSpokenSyllables = 10;
constexpr uint32_t kSyllablesWithPause = 15;
constexpr double kPulseAmplitude = 1800;
constexpr double kNoiseAmplitude = 12;
constexpr double kFormantWidthHz = 110;

// The first three formants of some vowels, in Hz.
constexpr std::array<double, 3> kVowels[] = {
    {730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480}, {570, 840, 2410},
    {660, 1720, 2410}, {440, 1020, 2240}, {490, 1350, 1690}};

}  // namespace

void SpeechSynthesiser::Resonator::Tune(double centreHz, double widthHz, double rateHz) {
  const double radius = std::exp(-std::numbers::pi * widthHz / rateHz);
  a1 = 2 * radius * std::cos(2 * std::numbers::pi * centreHz / rateHz);
  // The radius is below one for any positive width, which keeps the filter stable.
  a2 = -radius * radius;
  // Makes the gain at 0 Hz exactly one, since there the output settles at gain / (1 - a1 - a2).
  gain = 1 - a1 - a2;
}

double SpeechSynthesiser::Resonator::Filter(double input) {
  const double output = gain * input + a1 * y1 + a2 * y2;
  y2 = y1;
  y1 = output;
  return output;
}

void SpeechSynthesiser::StartSyllable() {
  const uint32_t inPhrase = _syllable % kSyllablesWithPause;
  const auto& vowel = kVowels[_syllable % std::size(kVowels)];
  for (size_t i = 0; i < _formants.size(); ++i)
    _formants[i].Tune(vowel[i], kFormantWidthHz, _rateHz);
  // Syllables 0 to 9 of each 15 sound, at levels 1, 0.85, 0.7 and 0.55 in turn; the last five are
  // silent.
  _loudness = inPhrase < kSpokenSyllables ? 1 - 0.15 * (_syllable % 4) : 0;
  _pitchHz = 150 - 4.0 * inPhrase + 9.0 * (_syllable % 3);
  _framesLeft = _rateHz / kSyllablesPerSecond;
  ++_syllable;
}

int16_t SpeechSynthesiser::Next() {
  if (_framesLeft == 0) StartSyllable();
  // Falls from 1 towards 0 over the syllable, so the pitch glides from 1.1 to 0.9 times its base.
  const double remaining = static_cast<double>(_framesLeft--) * kSyllablesPerSecond / _rateHz;
  _phase += _pitchHz * (0.9 + 0.2 * remaining) / _rateHz;
  if (_phase >= 1) _phase -= 1;
  _noise = _noise * 1664525 + 1013904223;
  const double noise = kNoiseAmplitude * (_noise / 2147483648.0 - 1);

  // A sawtooth has the falling spectrum of the voice's pulses. The noise keeps the filters from
  // decaying into denormal numbers during the pauses.
  const double envelope = 4 * remaining * (1 - remaining) * _loudness;
  double sample = kPulseAmplitude * envelope * (2 * _phase - 1) + noise / 16;
  for (Resonator& formant : _formants) sample = formant.Filter(sample);
  return static_cast<int16_t>(std::clamp(sample + noise, -32768.0, 32767.0));
}

}  // namespace win32
