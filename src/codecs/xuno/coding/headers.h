// The symbols with which the two streams of a packet begin.
#pragma once

#include "codecs/xuno/coding/arithmetic_coder.h"
#include "codecs/xuno/errors.h"
#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

inline constexpr int kBandwidthIndexes = 24;

constexpr bool IsBandwidthIndex(int index) { return index >= 0 && index < kBandwidthIndexes; }

struct LowerBandHeader {
  int packetSamples = kFrameSamples;  ///< One frame or two.
  int bandwidthIndex = 0;             ///< How fast the far end may send.

  int Frames() const { return packetSamples / kFrameSamples; }
  void Write(XunoBitstream& stream) const;
  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

struct UpperBandHeader {
  bool highJitter = false;
  Bandwidth bandwidth = Bandwidth::k12kHz;

  void Write(XunoBitstream& stream) const;
  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

}  // namespace kavrel::xuno
