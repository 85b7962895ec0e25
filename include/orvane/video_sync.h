// What an application needs to keep video in step with a channel's audio. See orvane/engine.h for
// the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

class RtpRtcp;

class OrvVideoSync : public OrvInterface {
 public:
  static OrvVideoSync* GetInterface(Orvane* engine);

  /// Reads how much audio the playout device buffers.
  /// Errors: ORV_AUDIO_DEVICE_MODULE_ERROR.
  [[nodiscard]] virtual int GetPlayoutBufferSize(int& bufferMs) = 0;
  /// Holds at least 0..1000 ms in the jitter buffer, so that audio waits for video.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetMinimumPlayoutDelay(int channel, int delayMs) = 0;
  /// Reads the average time from a packet's arrival to its playout, plus one packet's duration.
  [[nodiscard]] virtual int GetDelayEstimate(int channel, int& delayMs) = 0;

  /// Sets the RTP timestamp that sending starts from.
  /// Errors: ORV_CHANGE_WHILE_SENDING, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetInitTimestamp(int channel, unsigned int timestamp) = 0;
  /// Sets the sequence number that sending starts from.
  /// Errors: ORV_CHANGE_WHILE_SENDING, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetInitSequenceNumber(int channel, short sequenceNumber) = 0;
  /// Reads the RTP timestamp of the audio now leaving the speaker.
  /// Errors: ORV_PLAYOUT_TIMESTAMP_ERROR.
  [[nodiscard]] virtual int GetPlayoutTimestamp(int channel, unsigned int& timestamp) = 0;

  /// Hands out the channel's RTP/RTCP module, for a video module to pair with. It dies with the
  /// channel.
  [[nodiscard]] virtual int GetRtpRtcp(int channel, RtpRtcp*& rtpRtcpModule) = 0;

 protected:
  ~OrvVideoSync() override = default;
};

}  // namespace kavrel
