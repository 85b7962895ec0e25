/*
 * Synthesises a key's tone as the sum of two sine waves, one for its keypad row and one for its
 * column. Each wave comes from a two-term recurrence that needs one multiplication per sample,
 * with constants from tables built at compile time. The oscillators keep their state between calls
 * and are set up again only when the event differs from the stored one, which Stop clears. A new
 * rate therefore takes effect only after Stop or with another event, while a new volume applies at
 * once.
 */
#include "jitter_buffer/signal/dtmf_generator.h"

#include <array>
#include <utility>

#include "signal_processing/fixed_point.h"
#include "signal_processing/table_math.h"

namespace kavrel::tesva {
namespace {

constexpr std::array kFrequenciesHz = {697, 770, 852, 941, 1209, 1336, 1477, 1633};

// Where each event lies on the keypad, as indices of the frequencies.
constexpr std::array<uint8_t, kMaxToneEvent + 1> kRows = {3, 0, 0, 0, 1, 1, 1, 2,
                                                          2, 2, 3, 3, 0, 1, 2, 3};
// Event 5 takes index 1 from kRows, 770 Hz, and index 5 from here, 1336 Hz.
constexpr std::array<uint8_t, kMaxToneEvent + 1> kColumns = {5, 4, 5, 6, 4, 5, 6, 4,
                                                             5, 6, 4, 6, 7, 7, 7, 7};

// gain * sin(w + phase) for each frequency, at 8, then 16, then 32 kHz.
constexpr auto MakeToneTable(double gain, double phaseTurns) {
  return MakeRoundedTable<int16_t, 3 * kFrequenciesHz.size()>([=](double position) {
    // Index 12, for example, is 12 / 8 = 1, so 16 kHz, and 12 % 8 = 4, so 1209 Hz.
    const auto index = static_cast<size_t>(position);
    const double rateHz = 8000 << (index / kFrequenciesHz.size());
    return gain * SineOfTurns(kFrequenciesHz[index % kFrequenciesHz.size()] / rateHz + phaseTurns);
  });
}

// A quarter turn makes the sine a cosine, which gives 2 cos w.
constexpr auto kCoefficientsQ14 = MakeToneTable(2 * 16384, 0.25);
constexpr auto kStartValuesQ14 = MakeToneTable(16384, 0);

constexpr double kOneDecibelDown = 0.8912509381337456;
constexpr auto kAmplitudesQ14 =
    MakeGeometricTable<int16_t, kMaxToneVolume + 1>(16141, kOneDecibelDown);

// The low tone is 3 dB weaker, because a telephone line takes more from the high one.
constexpr int32_t kLowToneGainQ15 = 23171;

}  // namespace

// Uses sin((n+1)w) = 2 cos(w) sin(nw) - sin((n-1)w). Starting from sin(w) and 0, the first value
// returned is sin(2w). Saturating the state to 16 bits keeps the product within 32.
int32_t DtmfGenerator::Oscillator::NextQ14() {
  const int32_t next = RoundingShiftRight(coefficientQ14 * previousQ14, 14) - beforeQ14;
  beforeQ14 = std::exchange(previousQ14, SaturateTo<int16_t>(next));
  return previousQ14;
}

DtmfGenerator::Oscillator DtmfGenerator::Start(int frequencyIndex, SampleRate rate) {
  // Multiples 1, 2 and 4 halve to 0, 1 and 2, the rate's place in the table: index 5 at 32 kHz is
  // 2 * 8 + 5 = 21.
  const size_t index = rate.Mult() / 2 * kFrequenciesHz.size() + frequencyIndex;
  return {.coefficientQ14 = kCoefficientsQ14[index], .previousQ14 = kStartValuesQ14[index]};
}

// The event must be 0 to kMaxToneEvent and the volume 0 to kMaxToneVolume, since both index tables
// unchecked.
void DtmfGenerator::Generate(Tone tone, SampleRate rate, Samples out) {
  if (_event != tone.event) {
    _event = tone.event;
    _low = Start(kRows[tone.event], rate);
    _high = Start(kColumns[tone.event], rate);
  }
  for (int16_t& sample : out) {
    // With both waves at their peak of 16384 the sum is 16384 + 11586 = 27970, and volume 0 scales
    // it to 27555, which still fits 16 bits.
    const int32_t sum = _high.NextQ14() + RoundingShiftRight(_low.NextQ14() * kLowToneGainQ15, 15);
    sample = SaturateTo<int16_t>(RoundingShiftRight(sum * kAmplitudesQ14[tone.volume], 14));
  }
}

}  // namespace kavrel::tesva
