/*
 * Packs the parameters of a frame into bits and unpacks them again. Writer and reader both make
 * three passes through ForEachField, one for each sensitivity class, so a single field order and
 * one set of bit counts define the format for both. The index conversions are separate steps: the
 * caller applies one before writing and the other after reading, once each, because they change
 * the parameters in place.
 */
#include "codecs/ilbc/bitstream.h"

#include <numeric>

#include "platform/bit_io.h"

namespace kavrel::ilbc {
namespace {

// A frame lists all fields three times, from the most sensitive bits to the least. A field's top
// bits are in the first class that it has any in.
constexpr int kClasses = 3;
using ClassBits = std::array<uint8_t, kClasses>;

// However the bits are spread over the classes, gains add up to 5, 4 and 3 bits for the three
// stages, enough for 32, 16 and 8 levels. Vector indices add up to 8 bits, or 7 in segment 0 and
// in the later stages of segment 1.
struct Layout {
  ClassBits startPair;
  ClassBits vectors[kMaxSegments][kStages];
  ClassBits gains[kMaxSegments][kStages];
};

constexpr ClassBits kLsfBits[kLsfSplits] = {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}};
constexpr ClassBits kStateFirstBits = {1, 0, 0};
constexpr ClassBits kStateScaleBits = {6, 0, 0};
constexpr ClassBits kStateSampleBits = {0, 1, 2};

constexpr Layout kLayout20Ms = {
    .startPair = {2, 0, 0},
    .vectors = {{{6, 0, 1}, {0, 0, 7}, {0, 0, 7}},
                {{7, 0, 1}, {0, 0, 7}, {0, 0, 7}},
                {{0, 0, 8}, {0, 0, 8}, {0, 0, 8}}},
    .gains = {{{2, 0, 3}, {1, 1, 2}, {0, 0, 3}},
              {{1, 2, 2}, {1, 1, 2}, {0, 0, 3}},
              {{1, 1, 3}, {0, 2, 2}, {0, 0, 3}}},
};

constexpr Layout kLayout30Ms = {
    .startPair = {3, 0, 0},
    .vectors = {{{4, 2, 1}, {0, 0, 7}, {0, 0, 7}},
                {{6, 1, 1}, {0, 0, 7}, {0, 0, 7}},
                {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
                {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
                {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}}},
    .gains = {{{1, 1, 3}, {1, 1, 2}, {0, 0, 3}},
              {{1, 2, 2}, {1, 2, 1}, {0, 0, 3}},
              {{0, 2, 3}, {0, 2, 2}, {0, 0, 3}},
              {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}},
              {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}}},
};

// Calls visit(field, its bits) in the order of the frame.
template <typename Parameters, typename Visit>
void ForEachField(const Mode& mode, Parameters& parameters, Visit visit) {
  // The mode is recognised by its address, so a copy of kMode20Ms would get the 30 ms layout.
  const Layout& layout = &mode == &kMode20Ms ? kLayout20Ms : kLayout30Ms;
  const auto visitAll = [&](auto& fields, const auto& bits) {
    for (size_t i = 0; i < fields.size(); ++i) visit(fields[i], bits[i]);
  };
  const auto visitSegments = [&](int first, int end) {
    for (int i = first; i < end; ++i) visitAll(parameters.segments[i].vectors, layout.vectors[i]);
    for (int i = first; i < end; ++i) visitAll(parameters.segments[i].gains, layout.gains[i]);
  };

  for (int set = 0; set < mode.lsfSets; ++set) visitAll(parameters.lsf[set], kLsfBits);
  visit(parameters.startPair, layout.startPair);
  visit(parameters.stateFirst, kStateFirstBits);
  visit(parameters.stateScale, kStateScaleBits);
  for (int i = 0; i < mode.stateLength; ++i) visit(parameters.stateSamples[i], kStateSampleBits);
  // The first segment sends its gains right after its vectors. For the others, the vectors of all
  // segments come before any gains.
  visitSegments(0, 1);
  visitSegments(1, mode.Segments());
}

// The seven-bit codes skip two runs of 64 codebook indices: 44..107 and 172..235.
constexpr int kSkippedRun = 64;
constexpr int kCodeAfterFirstRun = kNarrowPlainVectors;
// Codes 0 to 43 are plain vectors of the first half, 44 to 63 its augmented ones and 64 to 107
// plain vectors of the second half, whose augmented ones start here.
constexpr int kCodeAfterSecondRun = 108;

std::span<uint8_t> NarrowIndices(FrameParameters& parameters) {
  return std::span(parameters.segments[kNarrowSegment].vectors).subspan(1);
}

}  // namespace

// The higher range is tested first, since its indices pass the lower test too. Index 236 becomes
// 108, 171 becomes 107, 108 becomes 44, and those below 44 stay. An index inside a skipped run
// would share its code with another vector, so the search has to avoid these runs.
void KavrelIlbc_ConvertIndicesForPacking(FrameParameters& parameters) {
  for (uint8_t& index : NarrowIndices(parameters)) {
    if (index >= kCodeAfterSecondRun + 2 * kSkippedRun) {
      index -= 2 * kSkippedRun;
    } else if (index >= kCodeAfterFirstRun + kSkippedRun) {
      index -= kSkippedRun;
    }
  }
}

void KavrelIlbc_ConvertIndicesAfterUnpacking(FrameParameters& parameters) {
  for (uint8_t& index : NarrowIndices(parameters)) {
    if (index >= kCodeAfterSecondRun) {
      index += 2 * kSkippedRun;
    } else if (index >= kCodeAfterFirstRun) {
      index += kSkippedRun;
    }
  }
}

void KavrelIlbc_WriteFrameBits(const Mode& mode, const FrameParameters& parameters,
                               std::span<uint8_t> frame) {
  BitWriter writer(frame);
  for (int bitClass = 0; bitClass < kClasses; ++bitClass) {
    ForEachField(mode, parameters, [&](uint8_t field, const ClassBits& bits) {
      // With bits {1, 1, 3}, a gain index of 22, binary 10110, is sent as 1, then 0, then 110. The
      // shifted value still carries the bits of earlier passes on top, so Write has to take just
      // the lowest ones.
      const int laterBits = std::accumulate(bits.begin() + bitClass + 1, bits.end(), 0);
      writer.Write(field >> laterBits, bits[bitClass]);
    });
  }
  writer.Flag(false);
}

bool KavrelIlbc_ReadFrameBits(const Mode& mode, std::span<const uint8_t> frame,
                              FrameParameters& parameters) {
  // Fields grow by shifting in bits over the passes, so they must start at zero.
  parameters = {};
  BitReader reader(frame);
  for (int bitClass = 0; bitClass < kClasses; ++bitClass) {
    ForEachField(mode, parameters, [&](uint8_t& field, const ClassBits& bits) {
      const int count = bits[bitClass];
      if (count > 0) field = static_cast<uint8_t>(field << count | reader.Read(count));
    });
  }
  return reader.Flag();
}

}  // namespace kavrel::ilbc
