// The received audio payload types that need special treatment, and the RTP clock that the stream
// now runs on. Its owner locks it.
#pragma once

#include <cstdint>

#include "rtp_rtcp/rtp/payload_record.h"

namespace kavrel {

class AudioPayloadTypes {
 public:
  /// Fails for comfort noise at an unknown rate.
  [[nodiscard]] bool RegisterAudioPayload(int8_t payloadType, const PayloadRecord& record);
  void Forget(int8_t payloadType);

  bool IsTelephoneEventType(int8_t payloadType) const {
    return payloadType == _telephoneEventPayloadType;
  }
  bool IsComfortNoiseType(int8_t payloadType) const {
    return _comfortNoiseTypes.FrequencyOf(payloadType).has_value();
  }

  void OnSpeech(const PayloadRecord& record);
  /// Returns whether the previous comfort noise was of another type.
  bool OnComfortNoise(int8_t payloadType);

  uint32_t ClockRate() const { return _lastWasG722 ? kG722ClockRateHz : _lastReceivedFrequency; }

 private:
  int8_t _telephoneEventPayloadType = kNoPayloadType;
  ComfortNoiseTypes _comfortNoiseTypes;
  int8_t _lastCNPayloadType = kNoPayloadType;
  uint32_t _lastReceivedFrequency = kDefaultAudioClockRateHz;
  bool _lastWasG722 = false;  ///< Comfort noise and events continue on its clock.
};

}  // namespace kavrel
