// The RTP/RTCP module: everything RTP and RTCP for one call leg, audio or video.
//
// Create it, register it with the process thread, call InitReceiver and InitSender, then register
// the transport, the callbacks and the payload types, choose the RTCP method and start sending.
// Any thread may call any operation. Unless stated otherwise a result is 0, or -1 for failure, and
// every output pointer to a number may be null. Registering a null callback deregisters.
#pragma once

#include <cstdint>

#include "orvane/module.h"
#include "orvane/transport.h"
#include "platform/media_records.h"
#include "rtp_rtcp/rtp_rtcp_callbacks.h"
#include "rtp_rtcp/rtp_rtcp_internal.h"
#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

class RtpRtcp : public Module, public RtpRtcpInternal {
 public:
  // ---- Linking modules ----

  /// Makes this module a child of `module`, which then sends each frame through all its children
  /// and takes their feedback.
  [[nodiscard]] virtual int32_t RegisterDefaultModule(RtpRtcp* module) = 0;
  [[nodiscard]] virtual int32_t DeRegisterDefaultModule() = 0;
  virtual bool DefaultModuleRegistered() = 0;
  virtual uint32_t NumberChildModules() = 0;
  /// Pairs this video module with an audio module for lip sync.
  [[nodiscard]] virtual int32_t RegisterSyncModule(RtpRtcp* audioModule) = 0;
  [[nodiscard]] virtual int32_t DeRegisterSyncModule() = 0;
  /// Stores the times of the audio module's last sender report.
  [[nodiscard]] virtual int32_t SetRemoteSyncNTP(uint32_t ntpSeconds, uint32_t ntpFraction,
                                                 uint32_t arrivalSeconds,
                                                 uint32_t arrivalFraction) = 0;

  // ---- Receiving ----

  /// Forgets the payload types, the remote source and the statistics. Callbacks stay.
  [[nodiscard]] virtual int32_t InitReceiver() = 0;
  [[nodiscard]] virtual int32_t RegisterIncomingDataCallback(RtpPayloadReceiver* callback) = 0;
  [[nodiscard]] virtual int32_t RegisterIncomingRTPCallback(RtpReceiverObserver* callback) = 0;
  /// 0 turns a time-out off.
  [[nodiscard]] virtual int32_t SetPacketTimeout(uint32_t rtpTimeoutMs, uint32_t rtcpTimeoutMs) = 0;
  /// A sample time of 0 is refused, also when disabling.
  [[nodiscard]] virtual int32_t SetPeriodicDeadOrAliveStatus(bool enable,
                                                             uint8_t sampleTimeSeconds) = 0;
  [[nodiscard]] virtual int32_t PeriodicDeadOrAliveStatus(bool& enable,
                                                          uint8_t& sampleTimeSeconds) = 0;

  /// Names have at most 31 characters and ignore case. For video, `rate` is the maximum bit/s.
  /// Types 64 and 72..79 are refused: with the marker bit they would read as RTCP. An audio codec
  /// registered under a new type loses its old one.
  [[nodiscard]] virtual int32_t RegisterReceivePayload(const char* payloadName, int8_t payloadType,
                                                       uint32_t frequency, uint8_t channels,
                                                       uint32_t rate) = 0;
  [[nodiscard]] virtual int32_t DeRegisterReceivePayload(int8_t payloadType) = 0;
  /// Looks a payload type up by its description. A `rate` of 0 matches any.
  [[nodiscard]] virtual int32_t ReceivePayloadType(const char* payloadName, uint32_t frequency,
                                                   uint8_t channels, int8_t* payloadType,
                                                   uint32_t rate) = 0;
  /// Describes a registered type. `payloadName` is null or holds kPayloadNameBytes.
  [[nodiscard]] virtual int32_t ReceivePayload(int8_t payloadType, char* payloadName,
                                               uint32_t* frequency, uint8_t* channels,
                                               uint32_t* rate) = 0;
  /// Describes the payload type now arriving; -1 before the first packet.
  [[nodiscard]] virtual int32_t RemotePayload(char* payloadName, int8_t* payloadType,
                                              uint32_t* frequency, uint8_t* channels) = 0;

  /// Timestamp and sequence number of the last packet that was not a retransmission.
  virtual uint32_t RemoteTimestamp() const = 0;
  virtual uint16_t RemoteSequenceNumber() const = 0;
  /// The remote timestamp carried forward to this moment.
  [[nodiscard]] virtual int32_t EstimatedRemoteTimeStamp(uint32_t& timestamp) const = 0;
  /// 0 before the first packet. The first SSRC is taken at once; another one replaces it only
  /// after it has sent two packets in sequence, and only once the stream has stopped: at once while
  /// the stream has not proven itself yet; as soon as the stream is overdue for an SSRC that began
  /// after its last packet; after 200 ms of quiet for one that began just before it, and after a
  /// second for one that has been sending beside it for longer. An SSRC that lost the stream by
  /// falling quiet takes it back when it sends again.
  virtual uint32_t RemoteSSRC() const = 0;
  /// Packets of other SSRCs that were dropped meanwhile, since InitReceiver.
  virtual uint32_t ForeignPacketsDropped() const = 0;
  /// Fills up to kMaxCsrcs entries and returns their number.
  virtual int32_t RemoteCSRCs(uint32_t* csrcs) const = 0;
  /// The filter drops RTP, but not RTCP, from other sources. Reading it fails while it is off.
  [[nodiscard]] virtual int32_t SSRCFilter(uint32_t& allowedSSRC) const = 0;
  [[nodiscard]] virtual int32_t SetSSRCFilter(bool enable, uint32_t allowedSSRC) = 0;
  virtual uint32_t BitrateReceivedNow() const = 0;

  /// Takes one RTP or RTCP datagram. The callbacks that it causes run before it returns.
  [[nodiscard]] virtual int32_t IncomingPacket(const uint8_t* packet, uint16_t length) = 0;
  /// The same for a datagram that came where only RTCP belongs, such as the RTCP port. It is read
  /// as RTCP whatever its first packet type; one that is not RTCP at all is refused with -1.
  [[nodiscard]] virtual int32_t IncomingRTCPPacket(const uint8_t* packet, uint16_t length) = 0;

  // ---- Sending ----

  /// Forgets the payload types and counters. It also turns RTCP off and clears RTCP's transport, so
  /// SetRTCPStatus and RegisterSendTransport come after it.
  [[nodiscard]] virtual int32_t InitSender() = 0;
  [[nodiscard]] virtual int32_t RegisterSendTransport(Transport* transport) = 0;
  /// The largest IP packet, at most 1500 bytes.
  [[nodiscard]] virtual int32_t SetMaxTransferUnit(uint16_t mtu) = 0;
  [[nodiscard]] virtual int32_t SetTransportOverhead(bool tcp, bool ipv6,
                                                     uint8_t authenticationOverhead) = 0;
  /// The largest RTP packet, and the largest payload that fits into it.
  virtual uint16_t MaxPayloadLength() const = 0;
  virtual uint16_t MaxDataPayloadLength() const = 0;

  /// Sends a bare header of an unregistered payload type after 1000..60000 ms without media.
  [[nodiscard]] virtual int32_t SetRTPKeepaliveStatus(bool enable, int8_t unknownPayloadType,
                                                      uint16_t deltaTransmitTimeMs) = 0;
  [[nodiscard]] virtual int32_t RTPKeepaliveStatus(bool* enable, int8_t* unknownPayloadType,
                                                   uint16_t* deltaTransmitTimeMs) const = 0;
  virtual bool RTPKeepalive() const = 0;

  /// "CN" and "telephone-event" are registered like codecs. For video, `rate` is the maximum bit/s.
  [[nodiscard]] virtual int32_t RegisterSendPayload(const char* payloadName, int8_t payloadType,
                                                    uint32_t frequency, uint8_t channels,
                                                    uint32_t rate) = 0;
  [[nodiscard]] virtual int32_t DeRegisterSendPayload(int8_t payloadType) = 0;

  /// Start timestamp, sequence number and SSRC are chosen anew for each call unless they were set.
  virtual uint32_t StartTimestamp() const = 0;
  [[nodiscard]] virtual int32_t SetStartTimestamp(uint32_t timestamp) = 0;
  virtual uint16_t SequenceNumber() const = 0;
  [[nodiscard]] virtual int32_t SetSequenceNumber(uint16_t sequenceNumber) = 0;
  virtual uint32_t SSRC() const = 0;
  [[nodiscard]] virtual int32_t SetSSRC(uint32_t ssrc) = 0;
  /// Our own contributing sources: fills up to kMaxCsrcs entries and returns their number.
  virtual int32_t CSRCs(uint32_t* csrcs) const = 0;
  [[nodiscard]] virtual int32_t SetCSRCs(const uint32_t* csrcs, uint8_t count) = 0;
  /// Whether RTP headers and BYE name the contributing sources. On at first.
  [[nodiscard]] virtual int32_t SetCSRCStatus(bool include) = 0;

  /// Stopping sends a BYE when RTCP is on, and is refused while keepalive is on.
  [[nodiscard]] virtual int32_t SetSendingStatus(bool sending) = 0;
  virtual bool Sending() const = 0;
  /// While media is off SendOutgoingData drops its frames. On at first.
  [[nodiscard]] virtual int32_t SetSendingMediaStatus(bool sending) = 0;
  virtual bool SendingMedia() const = 0;

  /// Packetises one encoded frame and hands the packets to the transport before it returns.
  /// `timeStamp` counts from the start timestamp. `fragmentation` locates an audio frame's primary
  /// and redundant encodings, which may lie beyond `payloadSize`, or a VP8 frame's partitions.
  [[nodiscard]] virtual int32_t SendOutgoingData(FrameType frameType, int8_t payloadType,
                                                 uint32_t timeStamp, const uint8_t* payloadData,
                                                 uint32_t payloadSize,
                                                 const FragmentationInfo* fragmentation,
                                                 const RTPVideoCodecHeader* videoHeader) = 0;

  // ---- RTCP ----

  [[nodiscard]] virtual int32_t RegisterIncomingRTCPCallback(RtcpReceiverObserver* callback) = 0;
  virtual RTCPMethod RTCP() const = 0;
  [[nodiscard]] virtual int32_t SetRTCPStatus(RTCPMethod method) = 0;

  /// Buffers to be filled hold kCnameBytes. A name of 256 characters is cut to the 255 that fit.
  [[nodiscard]] virtual int32_t SetCNAME(const char* cname) = 0;
  [[nodiscard]] virtual int32_t CNAME(char* cname) = 0;
  [[nodiscard]] virtual int32_t RemoteCNAME(uint32_t remoteSSRC, char* cname) const = 0;
  /// The names of up to 15 contributing sources, sent beside our own.
  [[nodiscard]] virtual int32_t AddMixedCNAME(uint32_t ssrc, const char* cname) = 0;
  [[nodiscard]] virtual int32_t RemoveMixedCNAME(uint32_t ssrc) = 0;

  /// The NTP time in the last sender report and ours when it arrived; all 0 before the first.
  [[nodiscard]] virtual int32_t RemoteNTP(uint32_t* ntpSeconds, uint32_t* ntpFraction,
                                          uint32_t* arrivalSeconds,
                                          uint32_t* arrivalFraction) const = 0;
  /// Round-trip times in ms; -1 when that source has sent no report block.
  [[nodiscard]] virtual int32_t RTT(uint32_t remoteSSRC, uint16_t* rtt, uint16_t* avgRTT,
                                    uint16_t* minRTT, uint16_t* maxRTT) const = 0;
  [[nodiscard]] virtual int32_t ResetRTT(uint32_t remoteSSRC) = 0;

  /// Sends at once. `rtcpPacketTypeFlags` is a set of RtcpPacketFlag.
  [[nodiscard]] virtual int32_t SendRTCP(uint32_t rtcpPacketTypeFlags) = 0;
  [[nodiscard]] virtual int32_t SendRTCPReferencePictureSelection(uint64_t pictureID) = 0;
  [[nodiscard]] virtual int32_t SendRTCPSliceLossIndication(uint8_t pictureID) = 0;

  /// Up to 31 further blocks to carry in each of our reports.
  [[nodiscard]] virtual int32_t AddRTCPReportBlock(uint32_t ssrc, const RTCPReportBlock* block) = 0;
  [[nodiscard]] virtual int32_t RemoveRTCPReportBlock(uint32_t ssrc) = 0;
  /// Sent once, with the next datagram. `subType` is 0..31, and `length` a multiple of 4 that fits
  /// into one datagram beside a report.
  [[nodiscard]] virtual int32_t SetRTCPApplicationSpecificData(uint8_t subType, uint32_t name,
                                                               const uint8_t* data,
                                                               uint16_t length) = 0;
  /// Sent once, with the next datagram.
  [[nodiscard]] virtual int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric* metric) = 0;

  // ---- Statistics ----

  [[nodiscard]] virtual int32_t ResetStatisticsRTP() = 0;
  /// About the incoming stream, jitter in timestamp units: as of our last report while RTCP is on,
  /// else since the previous call. -1 while there is nothing to tell.
  [[nodiscard]] virtual int32_t StatisticsRTP(uint8_t* fractionLost, uint32_t* cumulativeLost,
                                              uint32_t* extendedMax, uint32_t* jitter,
                                              uint32_t* maxJitter) = 0;
  [[nodiscard]] virtual int32_t ResetReceiveDataCountersRTP() = 0;
  [[nodiscard]] virtual int32_t ResetSendDataCountersRTP() = 0;
  /// The byte counts cover payloads only.
  [[nodiscard]] virtual int32_t DataCountersRTP(uint32_t* bytesSent, uint32_t* packetsSent,
                                                uint32_t* bytesReceived,
                                                uint32_t* packetsReceived) const = 0;
  /// The last report block from `remoteSSRC`.
  [[nodiscard]] virtual int32_t RemoteRTCPStat(uint32_t remoteSSRC, RTCPReportBlock* block) = 0;
  /// The last sender report of the remote source; -1 before the first.
  [[nodiscard]] virtual int32_t RemoteRTCPStat(RTCPSenderInfo* senderInfo) = 0;

  // ---- Rate requests and retransmission ----

  /// While TMMBR is on, each of our RTCP datagrams may carry the receive-side rate estimate.
  virtual bool TMMBR() const = 0;
  [[nodiscard]] virtual int32_t SetTMMBRStatus(bool enable) = 0;
  /// Notes a rate and the measured packet overhead for TMMBR. Does nothing while TMMBR is off.
  [[nodiscard]] virtual int32_t RequestTMMBRBitrate(uint16_t bitrateKbit) = 0;

  virtual NACKMethod NACK() const = 0;
  [[nodiscard]] virtual int32_t SetNACKStatus(NACKMethod method) = 0;
  /// Asks for 1..256 packets, in ascending order; for more it asks for a key frame and fails.
  [[nodiscard]] virtual int32_t SendNACK(const uint16_t* nackList, uint16_t size) = 0;
  /// Keeps the last packets sent, so that NACKs can be answered.
  [[nodiscard]] virtual int32_t SetStorePacketsStatus(bool enable, uint16_t numberToStore) = 0;

  // ---- Audio modules ----

  [[nodiscard]] virtual int32_t RegisterAudioCallback(TelephoneEventReceiver* callback) = 0;
  /// Paces the packets of a telephone event while the encoder yields empty frames.
  [[nodiscard]] virtual int32_t SetAudioPacketSize(uint16_t packetSizeSamples) = 0;
  /// Whether received events are reported, whether DTMF digits also go to the payload receiver, and
  /// whether the end of an event is reported too.
  [[nodiscard]] virtual int32_t SetTelephoneEventStatus(bool enable, bool forwardToDecoder,
                                                        bool detectEndOfTone) = 0;
  virtual bool TelephoneEvent() const = 0;
  virtual bool TelephoneEventForwardToDecoder() const = 0;
  /// True, with its code, while an event is being sent and for 100 ms after.
  virtual bool SendTelephoneEventActive(int8_t& telephoneEvent) const = 0;
  /// Queues an event; -1 when 20 are waiting or "telephone-event" is not registered for sending.
  [[nodiscard]] virtual int32_t SendTelephoneEventOutband(uint8_t key, uint16_t timeMs,
                                                          uint8_t level) = 0;
  /// -1 turns RED (RFC 2198) off. Reading the type fails while it is off.
  [[nodiscard]] virtual int32_t SetSendREDPayloadType(int8_t payloadType) = 0;
  [[nodiscard]] virtual int32_t SendREDPayloadType(int8_t& payloadType) const = 0;
  /// The audio-level header extension (RFC 6464). `id` is 1..14, also when disabling.
  [[nodiscard]] virtual int32_t SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id) = 0;
  [[nodiscard]] virtual int32_t GetRTPAudioLevelIndicationStatus(bool& enable,
                                                                 uint8_t& id) const = 0;
  /// The level for the next packets: 0..127, in -dBov.
  [[nodiscard]] virtual int32_t SetAudioLevel(uint8_t levelDbov) = 0;

  // ---- Video modules ----

  [[nodiscard]] virtual int32_t RegisterIncomingVideoCallback(RtpVideoObserver* callback) = 0;
  /// Moves the NTP time of sender reports back by the camera's delay, -1000..1000 ms.
  [[nodiscard]] virtual int32_t SetCameraDelay(int32_t delayMs) = 0;
  /// Starts send-side rate control. A maximum of 0 means none.
  [[nodiscard]] virtual int32_t SetSendBitrate(uint32_t startBitrateBps, uint16_t minBitrateKbit,
                                               uint16_t maxBitrateKbit) = 0;
  /// ULPFEC (RFC 5109) inside RED. Setting it clears the code rates and unequal protection.
  [[nodiscard]] virtual int32_t SetGenericFECStatus(bool enable, uint8_t payloadTypeRED,
                                                    uint8_t payloadTypeFEC) = 0;
  [[nodiscard]] virtual int32_t GenericFECStatus(bool& enable, uint8_t& payloadTypeRED,
                                                 uint8_t& payloadTypeFEC) = 0;
  /// FEC packets for each media packet, in 1/256.
  [[nodiscard]] virtual int32_t SetFECCodeRate(uint8_t keyFrameCodeRate,
                                               uint8_t deltaFrameCodeRate) = 0;
  /// Whether FEC favours the packets of a VP8 frame's first partition.
  [[nodiscard]] virtual int32_t SetFECUepProtection(bool keyUseUepProtection,
                                                    bool deltaUseUepProtection) = 0;
  [[nodiscard]] virtual int32_t SetKeyFrameRequestMethod(KeyFrameRequestMethod method) = 0;
  [[nodiscard]] virtual int32_t RequestKeyFrame(FrameType frameType) = 0;
  virtual void OnRequestIntraFrame(FrameType frameType) = 0;
  /// For peers that invert the intra bit of H.263.
  [[nodiscard]] virtual int32_t SetH263InverseLogic(bool enable) = 0;
  virtual RtpVideoType ReceivedVideoCodecType() const = 0;
  virtual RtpVideoType SendVideoCodecType() const = 0;
};

/// Returns null when memory runs out. Hold the module as Owned<RtpRtcp, &DestroyRtpRtcp>.
RtpRtcp* CreateRtpRtcp(int32_t id, bool audio);
/// Null is ignored. Deregister the module from the process thread first.
void DestroyRtpRtcp(RtpRtcp* module);

}  // namespace kavrel
