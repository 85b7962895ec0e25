#include "codecs/ilbc/codebook_search.h"

#include "codecs/ilbc/bitstream.h"
#include "codecs/ilbc/vector_math.h"
#include "signal_processing/filters.h"

namespace kavrel::ilbc {
namespace {

constexpr int64_t kMaxGainQ14 = 21299;  // 1.3

// The memory and then the target, weighted and normalised. A short target is followed by zeros.
using Weighted = std::array<int16_t, kMaxMemoryLength + kSubBlockLength>;

Weighted Weigh(CodebookShape shape, const int16_t* memory, const Vector& target,
               const Polynomial& weighting) {
  const int length = shape.MemoryLength() + shape.vectorLength;
  std::array<int16_t, kOrder + std::tuple_size_v<Weighted>> work{};
  int16_t* signal = &work[kOrder];
  std::copy_n(target.begin(), shape.vectorLength,
              std::copy_n(memory, shape.MemoryLength(), signal));
  Normalize(signal, length, signal);

  // Early in a frame much of the memory is still empty, and stays so under the filter.
  int16_t* end = signal + length;
  int16_t* first = std::find_if(signal, end, [](int16_t sample) { return sample != 0; });
  KavrelSpl_FilterArQ12(first, first, weighting.data(), kOrder + 1, static_cast<int>(end - first));

  Weighted weighted{};
  Normalize(signal, length, weighted.data());
  return weighted;
}

// A codebook with every vector laid out and measured once, for the three stages to share. Short
// vectors are padded with zeros, so that all products have one length, known to the compiler.
class Candidates {
 public:
  struct Choice {
    uint8_t index = 0;
    int32_t gainQ14 = 0;
  };

  explicit Candidates(const Codebook& codebook) : _shape(codebook.Shape()) {
    for (int index = 0; index < _shape.Size(); ++index) {
      Vector& vector = _vectors[index];
      const int16_t* samples = codebook.At(index, vector);
      if (!_shape.IsWhole()) {
        vector = {};
        std::copy_n(samples, _shape.vectorLength, vector.begin());
      } else if (samples != vector.data()) {
        std::copy_n(samples, kSubBlockLength, vector.begin());
      }
      _energies[index] = Product(vector, vector);
    }
  }

  static int32_t Product(const Vector& a, const Vector& b) {
    return Dot(a.data(), b.data(), kSubBlockLength);
  }

  const Vector& operator[](int index) const { return _vectors[index]; }

  // The best of the augmented vectors and the newest `plainVectors` of each half.
  Choice Best(const Vector& target, int plainVectors, bool positiveOnly) const {
    Choice choice;
    BestMatch best;
    const auto search = [&](int first, int count) {
      for (int index = first; index < first + count; ++index) {
        const int32_t correlation = Product(target, _vectors[index]);
        const int32_t energy = _energies[index];
        const int64_t correlationQ14 = int64_t{correlation} << 14;
        const int32_t usable = positiveOnly ? std::max(correlation, 0) : correlation;
        if (std::abs(correlationQ14) < kMaxGainQ14 * energy && best.Offer(usable, energy)) {
          choice = {static_cast<uint8_t>(index), static_cast<int32_t>(correlationQ14 / energy)};
        }
      }
    };
    for (const int half : {0, _shape.HalfSize()}) {
      search(half, plainVectors);
      search(half + _shape.PlainVectors(), _shape.AugmentedVectors());
    }
    return choice;
  }

 private:
  CodebookShape _shape;
  std::array<Vector, kMaxCodebookSize> _vectors;
  std::array<int32_t, kMaxCodebookSize> _energies;
};

int64_t EnergyOfDifference(const Vector& a, const Vector& b) {
  int64_t energy = 0;
  for (int i = 0; i < kSubBlockLength; ++i) energy += int64_t{a[i] - b[i]} * (a[i] - b[i]);
  return energy;
}

// A least-squares match is weaker than its target, which makes noise flutter. The first gain scales
// all three stages, so it is raised until the energies agree, to twice its value at most.
uint8_t RestoreEnergy(uint8_t index, int64_t codedEnergy, int64_t targetEnergy) {
  const auto levels = GainLadder::FirstLevels();
  const int32_t found = levels[index];
  for (; index + 1u < levels.size(); ++index) {
    const int32_t next = levels[index + 1];
    if (next > 2 * found || codedEnergy * next * next >= targetEnergy * found * found) break;
  }
  return index;
}

}  // namespace

SegmentCode KavrelIlbc_SearchCodebooks(CodebookShape shape, const int16_t* memory,
                                       const Vector& target, const Polynomial& weighting,
                                       bool narrow) {
  const Weighted weighted = Weigh(shape, memory, target, weighting);
  const Candidates candidates(Codebook(shape, weighted.data()));
  Vector wanted;
  std::copy_n(&weighted[shape.MemoryLength()], kSubBlockLength, wanted.begin());

  SegmentCode code;
  GainLadder ladder;
  Vector remainder = wanted;
  for (int stage = 0; stage < kStages; ++stage) {
    const int plainVectors = narrow && stage > 0 ? kNarrowPlainVectors : shape.PlainVectors();
    const auto choice = candidates.Best(remainder, plainVectors, stage == 0);
    code.vectors[stage] = choice.index;
    code.gains[stage] = ladder.Quantize(choice.gainQ14);

    const int32_t gainQ14 = ladder.Step(code.gains[stage]);
    const Vector& vector = candidates[choice.index];
    for (int i = 0; i < kSubBlockLength; ++i) {
      remainder[i] =
          SaturateTo<int16_t>(remainder[i] - RoundingShiftRight(gainQ14 * vector[i], 14));
    }
  }
  code.gains[0] = RestoreEnergy(code.gains[0], EnergyOfDifference(wanted, remainder),
                                Candidates::Product(wanted, wanted));
  return code;
}

}  // namespace kavrel::ilbc
