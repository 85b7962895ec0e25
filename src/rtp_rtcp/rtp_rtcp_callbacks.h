// The interfaces through which an RTP/RTCP module reports to its owner. (Packets leave through
// `Transport`, in orvane/transport.h.)
//
// Calls arrive on the thread that delivered the packet or, for time-outs and dead-or-alive
// samples, on the process thread; `id` is the module's id. The module holds the lock of the
// registration during a call, so once a callback is deregistered no call to it is running. A
// callback must not register or deregister callbacks with the same module.
#pragma once

#include <cstdint>

#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

struct RTPHeaderInfo;

/// Takes the media of received RTP packets.
class RtpPayloadReceiver {
 public:
  /// One payload, or one channel of it. The result becomes that of `RtpRtcp::IncomingPacket`.
  [[nodiscard]] virtual int32_t OnReceivedPayloadData(const uint8_t* payloadData,
                                                      uint16_t payloadSize,
                                                      const RTPHeaderInfo* rtpHeader) = 0;

  virtual ~RtpPayloadReceiver() = default;
};

/// Hears of changes in the incoming RTP stream.
class RtpReceiverObserver {
 public:
  /// A new payload type started to arrive. Returning -1 fails the packet.
  [[nodiscard]] virtual int32_t OnInitializeDecoder(int32_t id, int8_t payloadType,
                                                    const char* payloadName, int frequency,
                                                    uint8_t channels, uint32_t rate) = 0;
  /// No RTP arrived within the packet time-out. Reported once.
  virtual void OnPacketTimeout(int32_t id) = 0;
  /// The first packet of all, or the first after a time-out.
  virtual void OnReceivedPacket(int32_t id, RtpRtcpPacketType packetType) = 0;
  virtual void OnPeriodicDeadOrAlive(int32_t id, DeadOrAliveState alive) = 0;
  virtual void OnIncomingSSRCChanged(int32_t id, uint32_t ssrc) = 0;
  virtual void OnIncomingCSRCChanged(int32_t id, uint32_t csrc, bool added) = 0;

  virtual ~RtpReceiverObserver() = default;
};

/// Hears of received RTCP. Override only what you need.
class RtcpReceiverObserver {
 public:
  virtual void OnLipSyncUpdate(int32_t /*id*/, int32_t /*audioVideoOffsetMs*/) {}
  /// One call for each APP packet.
  virtual void OnApplicationDataReceived(int32_t /*id*/, uint8_t /*subType*/, uint32_t /*name*/,
                                         uint16_t /*length*/, const uint8_t* /*data*/) {}
  /// `metricBytes` are the same values as the kVoipMetricBytes bytes of the wire format.
  virtual void OnXRVoIPMetricReceived(int32_t /*id*/, const RTCPVoIPMetric* /*metric*/,
                                      const uint8_t* /*metricBytes*/) {}
  virtual void OnRTCPPacketTimeout(int32_t /*id*/) {}
  /// The limit that the receivers of an audio module ask for with TMMBR.
  virtual void OnBandwidthEstimateUpdate(int32_t /*id*/, uint16_t /*bandwidthEstimateKbit*/) {}
  virtual void OnSLIReceived(int32_t /*id*/, uint8_t /*pictureId*/) {}
  virtual void OnRPSIReceived(int32_t /*id*/, uint64_t /*pictureId*/) {}
  /// A datagram held a sender report from the source whose RTP we receive.
  virtual void OnSendReportReceived(int32_t /*id*/, uint32_t /*senderSSRC*/) {}
  /// Any other RTCP datagram.
  virtual void OnReceiveReportReceived(int32_t /*id*/, uint32_t /*senderSSRC*/) {}

  virtual ~RtcpReceiverObserver() = default;
};

/// Hears of out-of-band telephone events (RFC 2833) in both directions.
class TelephoneEventReceiver {
 public:
  virtual void OnReceivedTelephoneEvent(int32_t id, uint8_t event, bool endOfEvent) = 0;
  /// A queued event starts being sent. Called on the sending thread.
  virtual void OnPlayTelephoneEvent(int32_t id, uint8_t event, uint16_t lengthMs,
                                    uint8_t volume) = 0;

  virtual ~TelephoneEventReceiver() = default;
};

/// Hears what the far end asks of a video encoder.
class RtpVideoObserver {
 public:
  /// A PLI or FIR arrived; `message` is 0.
  virtual void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) = 0;
  /// The send bitrate should change. The two estimates are the TMMBR bounds, 0 when there are none.
  virtual void OnNetworkChanged(int32_t id, uint32_t minBitrateBps, uint32_t maxBitrateBps,
                                uint8_t fractionLost, uint16_t roundTripTimeMs,
                                uint16_t bwEstimateKbitMin, uint16_t bwEstimateKbitMax) = 0;

  virtual ~RtpVideoObserver() = default;
};

}  // namespace kavrel
