// Pairs each speech frame with the one before it, for RED (RFC 2198). The RTP sender writes the
// headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "audio_coding/wrappers/codec_wrapper.h"
#include "platform/media_records.h"

namespace kavrel {

/// Where the two frames lie in a buffer of RedEncoder::kBufferBytes.
struct RedLayout {
  uint16_t primaryLength = 0;
  uint16_t redundantLength = 0;
  uint16_t timeDiff = 0;
  uint8_t primaryType = 0;
  uint8_t redundantType = 0;

  /// Allocates only the first time for one record.
  void Describe(FragmentationInfo& fragmentation) const;
};

class RedEncoder {
 public:
  static constexpr size_t kRedundantOffset = ACMCodecWrapper::kMaxPayloadBytes;
  static constexpr size_t kBufferBytes = 2 * kRedundantOffset;

  /// The next frame has no predecessor that would be of use.
  void Restart() { _previous.reset(); }

  /// Takes the frame at the start of `buffer`, puts its predecessor behind it and remembers the
  /// frame, or the codec's own smaller version of it. Nothing without a predecessor.
  std::optional<RedLayout> Pair(std::span<uint8_t, kBufferBytes> buffer, uint16_t length,
                                uint8_t payloadType, uint32_t timestamp, ACMCodecWrapper& codec);

 private:
  struct Frame {
    uint16_t length;
    uint8_t payloadType;
    uint32_t timestamp;
  };

  std::optional<Frame> _previous;
  std::array<uint8_t, ACMCodecWrapper::kMaxPayloadBytes> _previousBytes{};
};

}  // namespace kavrel
