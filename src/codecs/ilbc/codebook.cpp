/*
 * Rebuilds a segment's excitation as the sum of three codebook vectors, each with its own gain. A
 * Codebook keeps the past samples and a filtered copy, and cuts or builds a vector from them on
 * demand. GainLadder decodes each gain relative to the size of the previous one, so the stages
 * must be stepped in order, at most three times, starting with a new ladder for each segment.
 */
#include "codecs/ilbc/codebook.h"

#include "codecs/ilbc/vector_math.h"

namespace kavrel::ilbc {
namespace {

// Shifts by about half a sample. The first tap multiplies the sample kExpansionLead ahead.
constexpr auto kExpansionTapsQ12 = ToFixed<12>(
    {-0.034180, 0.108887, -0.184326, 0.806152, 0.713379, -0.144043, 0.083740, -0.033691});
constexpr int kExpansionTaps = kExpansionTapsQ12.size();
constexpr int kExpansionLead = 4;

constexpr int kShortestPeriod = kSubBlockLength / 2;
constexpr auto kSeamFadeQ14 = ToFixed<14>({0.0, 0.2, 0.4, 0.6, 0.8});

constexpr auto kFirstGainsQ14 =
    MakeRoundedTable<int16_t, 32>([](double i) { return 0.0375 * (i + 1) * kUnityQ14; });
constexpr auto kSecondGainsQ14 =
    MakeRoundedTable<int16_t, 16>([](double i) { return 0.15 * (i - 7) * kUnityQ14; });
constexpr auto kThirdGainsQ14 = ToFixed<14>({-1.0, -0.66, -0.33, 0.0, 0.25, 0.5, 0.75, 1.0});
constexpr std::span<const int16_t> kGainsQ14[kStages] = {kFirstGainsQ14, kSecondGainsQ14,
                                                         kThirdGainsQ14};
// Second-stage index 7 is a gain of 0. Without this floor, the next Quantize would divide by zero
// and all third-stage gains would vanish.
constexpr int32_t kMinGainScaleQ14 = 1638;  // 0.1

void Expand(const int16_t* memory, int length, int16_t* expanded) {
  std::array<int16_t, kMaxMemoryLength + kExpansionTaps - 1> padded{};
  // Three zeros stay in front and four behind, standing in for samples outside the memory that the
  // filter reaches at its ends.
  std::copy_n(memory, length, &padded[kExpansionTaps - 1 - kExpansionLead]);
  FilterBlock(kExpansionTapsQ12, padded.data(), length, expanded);
}

// Repeats the last `period` samples before `end`. Ahead of the seam it fades over to the samples
// that lead into the repetition.
void Augment(const int16_t* end, int period, Vector& vector) {
  const int16_t* cycle = end - period;
  std::copy_n(cycle, period, vector.begin());
  // One repetition fills the vector because a period is at least half its length. A period of 20
  // copies 20 samples again, one of 39 a single sample.
  std::copy_n(cycle, kSubBlockLength - period, vector.begin() + period);
  int back = kSeamFadeQ14.size();
  for (const int32_t shareQ14 : kSeamFadeQ14) {
    vector[period - back] = static_cast<int16_t>(
        RoundingShiftRight(shareQ14 * cycle[-back] + (kUnityQ14 - shareQ14) * end[-back], 14));
    --back;
  }
}

}  // namespace

Codebook::Codebook(CodebookShape shape, const int16_t* memory) : _shape(shape) {
  std::copy_n(memory, shape.MemoryLength(), _halves[0].data());
  Expand(memory, shape.MemoryLength(), _halves[1].data());
}

const int16_t* Codebook::At(int index, Vector& room) const {
  const int half = index < _shape.HalfSize() ? 0 : 1;
  const int place = index - half * _shape.HalfSize();
  const int16_t* end = _halves[half].data() + _shape.MemoryLength();
  if (place < _shape.PlainVectors()) return end - _shape.vectorLength - place;
  // In a whole sub-block's codebook, index 108 is the first augmented vector, with period 20, and
  // 127 the last, with period 39. Index 128 starts the filtered half.
  Augment(end, kShortestPeriod + place - _shape.PlainVectors(), room);
  return room.data();
}

std::span<const int16_t> GainLadder::FirstLevels() { return kFirstGainsQ14; }

uint8_t GainLadder::Quantize(int32_t gain) const {
  return NearestIndex(kGainsQ14[_stage], gain * kUnityQ14 / _scale);
}

// First index 15 gives 9830, or 0.6. Second index 11 is also 0.6, but of that, so it returns 5898,
// or 0.36. The scale takes the magnitude, so a negative gain does not flip the signs of the next
// stage.
int32_t GainLadder::Step(uint8_t index) {
  const int32_t gain = RoundingShiftRight(_scale * kGainsQ14[_stage++][index], 14);
  _scale = std::max(std::abs(gain), kMinGainScaleQ14);
  return gain;
}

Vector KavrelIlbc_BuildCodebookVector(const Codebook& codebook, const SegmentCode& code) {
  const int length = codebook.Shape().vectorLength;
  // Three full-scale products at the highest gains, 1.2, 1.44 and 1.44, would overflow 32 bits.
  // Rounding waits until the sum is complete.
  std::array<int64_t, kSubBlockLength> sumQ14{};
  GainLadder ladder;
  Vector vector{};
  for (int stage = 0; stage < kStages; ++stage) {
    const int32_t gainQ14 = ladder.Step(code.gains[stage]);
    // The samples may lie in `vector` itself, so they must be added up before the next stage
    // reuses it.
    const int16_t* samples = codebook.At(code.vectors[stage], vector);
    for (int i = 0; i < length; ++i) sumQ14[i] += gainQ14 * samples[i];
  }
  for (int i = 0; i < length; ++i)
    vector[i] = SaturateTo<int16_t>(RoundingShiftRight(sumQ14[i], 14));
  return vector;
}

}  // namespace kavrel::ilbc
