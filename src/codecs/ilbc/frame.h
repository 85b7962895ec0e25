// The dimensions of the two iLBC modes, and the parameters that one frame carries.
//
// Between the input and the output high-pass filter, all audio is at half its true amplitude.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel::ilbc {

inline constexpr int kSubBlockLength = 40;
inline constexpr int kMaxSubBlocks = 6;
inline constexpr int kMaxBlockLength = kMaxSubBlocks * kSubBlockLength;

inline constexpr int kOrder = 10;  ///< Of the linear prediction.
inline constexpr int kLsfSplits = 3;
inline constexpr int kMaxLsfSets = 2;

/// The start state lies at one end of a pair of sub-blocks.
inline constexpr int kPairLength = 2 * kSubBlockLength;
inline constexpr int kMaxStateLength = 58;

/// The rest of that pair and every other sub-block is a segment, coded in three stages.
inline constexpr int kMaxSegments = kMaxSubBlocks - 1;
inline constexpr int kStages = 3;

struct Mode {
  int blockLength;
  int subBlocks;
  int lsfSets;
  int stateLength;
  int frameBytes;
  int enhancerDelay;  ///< In samples.

  constexpr int StartPairs() const { return subBlocks - 1; }
  constexpr int Segments() const { return subBlocks - 1; }
  constexpr int ShortSegmentLength() const { return kPairLength - stateLength; }

  template <typename Sample>
  constexpr std::span<Sample> BlockAt(Sample* samples, int index = 0) const {
    return {samples + index * blockLength, static_cast<size_t>(blockLength)};
  }

  template <typename Byte>
  constexpr std::span<Byte> FrameAt(Byte* payload, int index = 0) const {
    return {payload + index * frameBytes, static_cast<size_t>(frameBytes)};
  }
};

inline constexpr Mode kMode20Ms{.blockLength = 160,
                                .subBlocks = 4,
                                .lsfSets = 1,
                                .stateLength = 57,
                                .frameBytes = 38,
                                .enhancerDelay = 40};
inline constexpr Mode kMode30Ms{.blockLength = 240,
                                .subBlocks = 6,
                                .lsfSets = 2,
                                .stateLength = 58,
                                .frameBytes = 50,
                                .enhancerDelay = 80};

/// In 20 ms mode, only the front of these is used.
using Block = std::array<int16_t, kMaxBlockLength>;
using Polynomial = std::array<int16_t, kOrder + 1>;  ///< Q12.
using Polynomials = std::array<Polynomial, kMaxSubBlocks>;

inline constexpr Polynomial kFlatPolynomial = {4096};

using LsfIndices = std::array<uint8_t, kLsfSplits>;

struct SegmentCode {
  std::array<uint8_t, kStages> vectors{};
  std::array<uint8_t, kStages> gains{};
};

struct FrameParameters {
  std::array<LsfIndices, kMaxLsfSets> lsf{};
  uint8_t startPair = 0;   ///< 1 for sub-blocks 0 and 1, and so on.
  uint8_t stateFirst = 0;  ///< 1 if the state opens the pair, 0 if it closes it.
  uint8_t stateScale = 0;
  std::array<uint8_t, kMaxStateLength> stateSamples{};
  std::array<SegmentCode, kMaxSegments> segments{};  ///< In coding order.

  constexpr int PairPosition() const { return (startPair - 1) * kSubBlockLength; }
  constexpr int StatePosition(const Mode& mode) const {
    return PairPosition() + (stateFirst != 0 ? 0 : mode.ShortSegmentLength());
  }
};

}  // namespace kavrel::ilbc
