// The send half of an RTP module: payload types, SSRC, sequence numbers and timestamps, keepalive,
// retransmission and counters. An audio or a video packetiser turns frames into packets.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orvane/transport.h"
#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/rate_control/rate_counter.h"
#include "rtp_rtcp/rate_control/resend_budget.h"
#include "rtp_rtcp/rtp/csrc_list.h"
#include "rtp_rtcp/rtp/packet_history.h"
#include "rtp_rtcp/rtp/payload_record.h"
#include "rtp_rtcp/rtp/rtp_sender_audio.h"
#include "rtp_rtcp/rtp/rtp_sender_core.h"
#include "rtp_rtcp/rtp/ssrc_database.h"
#include "rtp_rtcp/video/rtp_sender_video.h"

namespace kavrel {

inline constexpr uint16_t kDefaultMaxRtpPacketBytes = kMaxPacketBytes - kUdpIpv4OverheadBytes;

/// Frames come from the encoding thread, keepalives from the process thread, NACKs from the network
/// thread and settings from any. The transport's slot has its lock, held across a send; the
/// send lock guards the rest and is never held across a send.
class RTPSender final : public RTPSenderCore {
 public:
  RTPSender(int32_t id, bool audio);
  ~RTPSender();

  /// Back to the state after construction, with an SSRC that differs from the remote one.
  void Init(uint32_t remoteSSRC);
  void ChangeUniqueId(int32_t id);
  void RegisterSendTransport(Transport* transport);

  /// Exactly one of the two packetisers exists.
  RTPSenderAudio* Audio() const { return _audio.get(); }
  RTPSenderVideo* Video() const { return _video.get(); }

  [[nodiscard]] int32_t RegisterPayload(const char* payloadName, int8_t payloadType,
                                        uint32_t frequency, uint8_t channels, uint32_t rate);
  [[nodiscard]] int32_t DeRegisterSendPayload(int8_t payloadType);
  int8_t SendPayloadType() const;

  [[nodiscard]] int32_t SetMaxPayloadLength(int maxPayloadLength);
  uint16_t MaxDataPayloadLength() const;

  /// Starting sets the start timestamp; stopping draws a new SSRC and sequence number. Values that
  /// were set by the application stay.
  void SetSendingStatus(bool sending);
  void SetSendingMediaStatus(bool sending);
  bool SendingMedia() const;
  [[nodiscard]] int32_t SendOutgoingData(const OutgoingFrame& frame);

  void SetStartTimestamp(uint32_t timestamp, bool force);
  uint32_t StartTimestamp() const;
  void SetSequenceNumber(uint16_t sequenceNumber);
  uint16_t SequenceNumber() const;
  void SetSSRC(uint32_t ssrc);
  /// Moves to a fresh SSRC after a collision. Gives 0 and stays when the SSRC was set.
  uint32_t NewSSRC();

  void SetCSRCStatus(bool include);
  void SetCSRCs(const CsrcList& csrcs);
  CsrcList CSRCs() const;

  /// The target limits retransmission; 0 means no limit.
  void SetTargetBitrate(uint32_t bitsPerSecond);
  uint16_t TargetBitrateKbps() const;
  void UpdateBitrate();
  uint32_t SendBitrate() const;
  uint32_t PacketRate() const;
  uint32_t PacketCount() const;
  uint32_t ByteCount() const;
  void ResetDataCounters();

  [[nodiscard]] int32_t SetStorePacketsStatus(bool enable, uint16_t numberToStore);
  bool StorePackets() const { return _history.IsOn(); }
  void OnReceivedNACK(std::span<const uint16_t> sequenceNumbers, uint16_t avgRTT);

  [[nodiscard]] int32_t EnableRTPKeepalive(int8_t payloadType, uint16_t intervalMs);
  void DisableKeepalive();
  bool KeepaliveOn() const;
  void RTPKeepaliveStatus(bool* enable, int8_t* payloadType, uint16_t* intervalMs) const;
  bool KeepaliveDue() const;
  [[nodiscard]] int32_t SendKeepalive();

  uint32_t SSRC() const override;
  uint32_t Timestamp() const override;
  void WriteHeader(ByteWriter& writer, int8_t payloadType, bool markerBit,
                   std::optional<uint32_t> captureTimestamp) override;
  uint16_t HeaderLength() const override;
  uint16_t NextSequenceNumber() override;
  uint16_t MaxPayloadLength() const override;
  [[nodiscard]] int32_t TransmitPacket(std::span<const uint8_t> packet,
                                       size_t headerLength) override;

 private:
  struct Keepalive {
    bool on = false;
    int8_t payloadType = kNoPayloadType;
    uint16_t intervalMs = 0;
    uint32_t lastSentMs = 0;  ///< Media counts too.
  };

  [[nodiscard]] int32_t AddPayload(std::string_view name, int8_t payloadType, uint32_t frequency,
                                   uint8_t channels, uint32_t rate);
  [[nodiscard]] int32_t SelectPayloadType(const OutgoingFrame& frame);
  [[nodiscard]] bool SwitchToPayloadType(int8_t payloadType);
  void FollowAudioClock(const PayloadRecord& record);
  uint32_t ClockRate() const;

  /// These return the bytes sent, or -1. A resend that comes too soon is skipped and gives 0.
  [[nodiscard]] int SendAndCount(std::span<const uint8_t> packet);
  [[nodiscard]] int ResendPacket(uint16_t sequenceNumber, uint32_t minResendIntervalMs);

  Tracer _trace;
  const std::unique_ptr<RTPSenderAudio> _audio;
  const std::unique_ptr<RTPSenderVideo> _video;
  const std::shared_ptr<SSRCDatabase> _ssrcDatabase = SSRCDatabase::GetSSRCDatabase();
  PacketHistory _history;

  CallbackSlot<Transport> _transport;

  const std::unique_ptr<CriticalSection> _sendLock = CriticalSection::Create();
  bool _mediaOn = true;
  uint16_t _maxPayloadLength = kDefaultMaxRtpPacketBytes;
  PayloadRecords _payloads;
  int8_t _payloadType = kNoPayloadType;
  Keepalive _keepalive;

  uint32_t _ssrc;
  bool _ssrcForced = false;
  uint32_t _remoteSSRC = 0;
  uint16_t _sequenceNumber = 0;
  bool _sequenceNumberForced = false;
  uint32_t _startTimestamp = 0;
  bool _startTimestampForced = false;
  uint32_t _lastTimestamp = 0;
  CsrcList _csrcs;
  bool _csrcsInHeader = true;

  uint16_t _targetBitrateKbps = 0;
  ResendBudget _resendBudget;
  RateCounter _rate;
  uint32_t _packetsSent = 0;
  uint32_t _payloadBytesSent = 0;
};

}  // namespace kavrel
