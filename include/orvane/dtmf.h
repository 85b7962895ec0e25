// Sending and playing keypad tones. See orvane/engine.h for the common rules.
//
// Event codes 0..9 are the digits, 10 is *, 11 is # and 12..15 are A to D. Lengths are
// 100..60000 ms, and attenuations 0..36 dB below full level.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// Would hear of received events, which the engine does not detect.
class OrvTelephoneEventObserver {
 protected:
  virtual ~OrvTelephoneEventObserver() = default;
};

class OrvDtmf : public OrvInterface {
 public:
  static OrvDtmf* GetInterface(Orvane* engine);

  /// Queues an event: out of band as RFC 2833 packets (codes 0..255), or in band as a tone in place
  /// of the audio (codes 0..15). Up to 20 can wait, and they are sent 100 ms apart.
  /// Errors: ORV_NOT_SENDING, ORV_INVALID_ARGUMENT, ORV_SEND_DTMF_FAILED (the queue is full).
  [[nodiscard]] virtual int SendTelephoneEvent(int channel, int eventCode, bool outOfBand,
                                               int lengthMs, int attenuationDb) = 0;
  /// Sets the payload type, 0..127, of sent events.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetSendTelephoneEventPayloadType(int channel, unsigned char type) = 0;
  /// Reads that type; 106 on a new channel.
  [[nodiscard]] virtual int GetSendTelephoneEventPayloadType(int channel, unsigned char& type) = 0;

  /// Chooses whether received events are played as tones, as they are on a new channel.
  /// Errors: ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetDtmfPlayoutStatus(int channel, bool enable) = 0;
  /// Reads that setting.
  [[nodiscard]] virtual int GetDtmfPlayoutStatus(int channel, bool& enabled) = 0;

  /// Chooses whether sent digits are also heard locally, 80 ms shorter, as they are at first. They
  /// sound when their turn comes, or with `directFeedback` at once, the microphone being muted
  /// meanwhile. Works before Init().
  [[nodiscard]] virtual int SetDtmfFeedbackStatus(bool enable, bool directFeedback = false) = 0;
  /// Reads that setting. Works before Init().
  [[nodiscard]] virtual int GetDtmfFeedbackStatus(bool& enabled, bool& directFeedback) = 0;

  /// Plays a tone locally in place of the mix. It needs the device, not external playout.
  /// Errors: ORV_NOT_PLAYING, ORV_INVALID_ARGUMENT, ORV_DTMF_TONE_REFUSED.
  [[nodiscard]] virtual int PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb) = 0;
  /// Plays a tone in the same way until it is stopped.
  /// Errors: ORV_NOT_PLAYING, ORV_INVALID_ARGUMENT, ORV_DTMF_TONE_REFUSED (another is sounding).
  [[nodiscard]] virtual int StartPlayingDtmfTone(int eventCode, int attenuationDb) = 0;
  /// Stops that tone.
  [[nodiscard]] virtual int StopPlayingDtmfTone() = 0;

  /// These three always fail, even before Init().
  /// Errors: ORV_NOT_SUPPORTED.
  [[nodiscard]] virtual int RegisterTelephoneEventDetection(
      int channel, int detectionMethod, OrvTelephoneEventObserver& observer) = 0;
  [[nodiscard]] virtual int DeRegisterTelephoneEventDetection(int channel) = 0;
  [[nodiscard]] virtual int GetTelephoneEventDetectionStatus(int channel, bool& enabled,
                                                             int& detectionMethod) = 0;

 protected:
  ~OrvDtmf() override = default;
};

}  // namespace kavrel
