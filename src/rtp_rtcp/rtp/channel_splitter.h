// Takes one channel out of a multi-channel audio payload (RFC 3551, 4.1 and 4.4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel {

/// Fills `block`, which holds payload.size() / channels bytes, with the channel counted from 0.
/// Codecs with 0 bits a sample send whole frames one after the other; the others interleave
/// samples. Whatever a ragged end of the payload leaves unfilled is zero. False for an unsupported
/// width.
[[nodiscard]] bool ExtractChannel(std::span<const uint8_t> payload, size_t channels, size_t channel,
                                  int bitsPerSample, std::span<uint8_t> block);

}  // namespace kavrel
