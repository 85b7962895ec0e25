/*
 * Codes and decodes a block's excitation segment by segment, each from codebooks built on samples
 * already decoded. Locate turns a segment's number into a place and a direction, and Segment reads
 * and writes in that direction, so that the decoded samples lead up to it even when it runs
 * against time. Encoder and decoder rebuild the excitation by the same steps in the same order;
 * otherwise their codebooks would drift apart.
 */
#include "codecs/ilbc/excitation.h"

#include <algorithm>

#include "codecs/ilbc/bitstream.h"
#include "codecs/ilbc/codebook_search.h"
#include "codecs/ilbc/start_state.h"
#include "platform/trace.h"

namespace kavrel::ilbc {
namespace {

constinit const Tracer trace(kTraceAudioCoding);

using Memory = std::array<int16_t, kMaxMemoryLength>;

struct Segment {
  CodebookShape shape;
  int origin;     ///< Where in the block its first sample is.
  int direction;  ///< 1 with time, -1 against it.
  int known;      ///< How many decoded samples lead up to it.

  // A negative index reaches back into what is already decoded: from origin 79 against time,
  // Position(-1) is 80.
  int Position(int i) const { return origin + direction * i; }

  Vector Read(const Block& block) const {
    Vector vector{};
    for (int i = 0; i < shape.vectorLength; ++i) vector[i] = block[Position(i)];
    return vector;
  }

  Memory ReadMemory(const Block& excitation) const {
    Memory memory{};
    const int length = shape.MemoryLength();
    // The nearest sample goes last. If fewer are known than the memory holds, its front stays
    // zero.
    for (int back = 1; back <= std::min(known, length); ++back) {
      memory[length - back] = excitation[Position(-back)];
    }
    return memory;
  }

  void Decode(const Memory& memory, const SegmentCode& code, Block& excitation) const {
    const Vector vector = KavrelIlbc_BuildCodebookVector(Codebook(shape, memory.data()), code);
    for (int i = 0; i < shape.vectorLength; ++i) excitation[Position(i)] = vector[i];
  }
};

CodebookShape ShapeOf(const Mode& mode, int number) {
  return {number == 0 ? mode.ShortSegmentLength() : kSubBlockLength};
}

// The segment with that number in coding order.
Segment Locate(const Mode& mode, const FrameParameters& parameters, int number) {
  const CodebookShape shape = ShapeOf(mode, number);
  if (number == 0) {
    // In 30 ms mode with startPair 3, the pair begins at 80. A state that comes first fills 80 to
    // 137, and the segment runs from 138 up to 159. One that comes last fills 102 to 159, and the
    // segment runs from 101 down to 80.
    const int state = parameters.StatePosition(mode);
    return parameters.stateFirst != 0
               ? Segment{shape, state + mode.stateLength, 1, mode.stateLength}
               : Segment{shape, state - 1, -1, mode.stateLength};
  }
  // For that same pair, segments 1 and 2 start at 160 and 200. Segment 3 would start at 240, past
  // the end, so it starts at 79 and runs backward, with the 160 samples after it known.
  const int known = kPairLength + (number - 1) * kSubBlockLength;
  const int later = parameters.PairPosition() + known;
  return later < mode.blockLength ? Segment{shape, later, 1, known}
                                  : Segment{shape, mode.blockLength - known - 1, -1, known};
}

}  // namespace

void EncodeResidual(const Mode& mode, const Block& residual, const LpcFilters& filters,
                    FrameParameters& parameters) {
  // The order matters: PairPosition needs startPair, and StatePosition needs stateFirst as well.
  parameters.startPair = KavrelIlbc_ClassifyStart(mode, residual);
  parameters.stateFirst = IsStateFirst(mode, residual, parameters.PairPosition()) ? 1 : 0;
  KavrelIlbc_QuantizeStartState(mode, residual, filters, parameters);

  // The codebooks are made of what the decoder will have, not of the true residual.
  Block excitation{};
  KavrelIlbc_RebuildStartState(mode, parameters, filters.quantized, excitation);
  for (int number = 0; number < mode.Segments(); ++number) {
    const Segment segment = Locate(mode, parameters, number);
    const Memory memory = segment.ReadMemory(excitation);
    parameters.segments[number] = KavrelIlbc_SearchCodebooks(
        segment.shape, memory.data(), segment.Read(residual),
        filters.weighting[segment.origin / kSubBlockLength], number == kNarrowSegment);
    // Decoded at once, because the memories of later segments read it.
    segment.Decode(memory, parameters.segments[number], excitation);
  }
}

bool IsDecodable(const Mode& mode, const FrameParameters& parameters) {
  // The number is one-based: 0 would place the pair 40 samples before the block.
  if (parameters.startPair < 1 || parameters.startPair > mode.StartPairs()) {
    trace.Debug("iLBC: a frame with its start state at pair %u of %d, concealed",
                parameters.startPair, mode.StartPairs());
    return false;
  }
  for (int number = 0; number < mode.Segments(); ++number) {
    const int highest = std::ranges::max(parameters.segments[number].vectors);
    if (highest >= ShapeOf(mode, number).Size()) {
      trace.Debug("iLBC: a frame with codebook vector %d in segment %d of %d vectors, concealed",
                  highest, number, ShapeOf(mode, number).Size());
      return false;
    }
  }
  return true;
}

Block KavrelIlbc_DecodeResidual(const Mode& mode, const FrameParameters& parameters,
                                const Polynomials& polynomials) {
  Block excitation{};
  KavrelIlbc_RebuildStartState(mode, parameters, polynomials, excitation);
  // ReadMemory relies on the known samples being filled in already, so the segments must be
  // decoded in this order.
  for (int number = 0; number < mode.Segments(); ++number) {
    const Segment segment = Locate(mode, parameters, number);
    segment.Decode(segment.ReadMemory(excitation), parameters.segments[number], excitation);
  }
  return excitation;
}

}  // namespace kavrel::ilbc
