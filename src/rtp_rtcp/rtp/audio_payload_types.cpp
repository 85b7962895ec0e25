#include "rtp_rtcp/rtp/audio_payload_types.h"

#include <utility>

namespace kavrel {

bool AudioPayloadTypes::RegisterAudioPayload(int8_t payloadType, const PayloadRecord& record) {
  if (IsComfortNoiseName(record.Name())) {
    return _comfortNoiseTypes.Set(record.frequency, payloadType);
  }
  if (IsTelephoneEventName(record.Name())) _telephoneEventPayloadType = payloadType;
  return true;
}

void AudioPayloadTypes::Forget(int8_t payloadType) {
  if (IsTelephoneEventType(payloadType)) _telephoneEventPayloadType = kNoPayloadType;
  _comfortNoiseTypes.Forget(payloadType);
}

void AudioPayloadTypes::OnSpeech(const PayloadRecord& record) {
  _lastReceivedFrequency = record.frequency;
  _lastWasG722 = IsG722Name(record.Name());
}

bool AudioPayloadTypes::OnComfortNoise(int8_t payloadType) {
  _lastReceivedFrequency = _comfortNoiseTypes.FrequencyOf(payloadType).value_or(ClockRate());
  const int8_t previous = std::exchange(_lastCNPayloadType, payloadType);
  return previous != kNoPayloadType && previous != payloadType;
}

}  // namespace kavrel
