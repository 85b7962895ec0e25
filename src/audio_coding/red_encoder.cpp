#include "audio_coding/red_encoder.h"

#include <algorithm>

namespace kavrel {

void RedLayout::Describe(FragmentationInfo& fragmentation) const {
  fragmentation.fragmentationVectorSize = 2;
  fragmentation.fragmentationOffset = {0, RedEncoder::kRedundantOffset};
  fragmentation.fragmentationLength = {primaryLength, redundantLength};
  fragmentation.fragmentationTimeDiff = {0, timeDiff};
  fragmentation.fragmentationPlType = {primaryType, redundantType};
}

std::optional<RedLayout> RedEncoder::Pair(std::span<uint8_t, kBufferBytes> buffer, uint16_t length,
                                          uint8_t payloadType, uint32_t timestamp,
                                          ACMCodecWrapper& codec) {
  std::optional<RedLayout> layout;
  if (_previous) {
    std::copy_n(_previousBytes.begin(), _previous->length, buffer.begin() + kRedundantOffset);
    layout = {.primaryLength = length,
              .redundantLength = _previous->length,
              .timeDiff = static_cast<uint16_t>(timestamp - _previous->timestamp),
              .primaryType = payloadType,
              .redundantType = _previous->payloadType};
  }

  int16_t ownLength = 0;
  if (codec.GetRedundantPayload(_previousBytes.data(), &ownLength) == 0) {
    length = ownLength;
  } else {
    std::copy_n(buffer.begin(), length, _previousBytes.begin());
  }
  _previous = {length, payloadType, timestamp};
  return layout;
}

}  // namespace kavrel
