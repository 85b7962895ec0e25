// Conversion between mono and interleaved stereo.
#pragma once

#include <cstdint>
#include <span>

namespace kavrel {

/// `in` itself if the counts are equal; otherwise the average or the duplicate, in `storage`.
inline std::span<const int16_t> ConvertChannels(std::span<const int16_t> in, int fromChannels,
                                                int toChannels, std::span<int16_t> storage) {
  if (fromChannels == toChannels) return in;
  const auto out = storage.first(in.size() / fromChannels * toChannels);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = toChannels == 2 ? in[i / 2] : static_cast<int16_t>((in[2 * i] + in[2 * i + 1]) / 2);
  }
  return out;
}

}  // namespace kavrel
