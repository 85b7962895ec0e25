// Maps RTP timestamps to the clock inside the jitter buffer, which counts samples. The two differ
// for G.722, whose RTP clock runs at half its sampling rate (RFC 3551, 4.5.2).
#pragma once

#include <cstdint>

#include "jitter_buffer/tesva_types.h"
#include "platform/wrapping.h"

namespace kavrel::tesva {

/// Once a stream has carried G.722, the inner clock stays continuous across later changes of codec.
class TimestampScaler {
 public:
  void StartStream() { _scalingActive = false; }

  uint32_t ToInternal(KavrelTesva_CodecId codec, uint32_t external) {
    // Tones and comfort noise use the clock of the speech around them.
    if (codec != kTesvaCodecTelephoneEvent && codec != kTesvaCodecCN) {
      _factor = codec == kTesvaCodecG722 ? 2 : 1;
    }
    _lastInternalTimestamp =
        _scalingActive ? _lastInternalTimestamp + (external - _lastExternalTimestamp) * _factor
                       : external;
    _lastExternalTimestamp = external;
    _scalingActive |= _factor != 1;
    return _lastInternalTimestamp;
  }

  uint32_t ToExternal(uint32_t internal) const {
    if (!_scalingActive) return internal;
    const int32_t ahead = WrapDiff32(internal, _lastInternalTimestamp);
    return _lastExternalTimestamp + static_cast<uint32_t>(_factor == 2 ? ahead >> 1 : ahead);
  }

  /// Samples per RTP timestamp unit.
  uint32_t Factor() const { return _factor; }

 private:
  bool _scalingActive = false;
  uint32_t _factor = 1;
  uint32_t _lastExternalTimestamp = 0;
  uint32_t _lastInternalTimestamp = 0;
};

}  // namespace kavrel::tesva
