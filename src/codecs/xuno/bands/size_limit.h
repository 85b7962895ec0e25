// Keeps a frame within its share of a packet by coding it again more coarsely.
#pragma once

#include "codecs/xuno/coding/arithmetic_coder.h"

namespace kavrel::xuno {

/// What a limit must leave for the end of a stream.
inline constexpr int kTerminationReserve = 3;

enum class Fit {
  kFits,
  kTooLong,    ///< Decodable, but over the limit.
  kTruncated,  ///< The stream filled up in the middle of the spectrum.
};

/// `write()` adds a frame's gains and spectrum to the stream, and returns false if that fills it.
/// `shrink(factor)` scales both, which keeps the decoded level and raises the noise.
template <typename Write, typename Shrink>
Fit WriteWithinLimit(XunoBitstream& stream, int limitBytes, Write write, Shrink shrink) {
  constexpr int kMaxRetries = 5;
  const XunoBitstream start = stream;
  const double budget = limitBytes - start.Size();
  for (int retry = 0;; ++retry) {
    const bool whole = write();
    if (whole && stream.Size() <= limitBytes) return Fit::kFits;
    if (retry == kMaxRetries || budget <= 0) return whole ? Fit::kTooLong : Fit::kTruncated;

    const double share =
        whole ? budget / (stream.Size() - start.Size()) : 0.5 * budget / kMaxStreamBytes;
    shrink(share * (1 - retry * 0.9 / kMaxRetries));
    stream = start;
  }
}

}  // namespace kavrel::xuno
