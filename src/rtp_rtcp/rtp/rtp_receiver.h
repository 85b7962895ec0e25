// The receive half of an RTP module. It follows the remote source and its payload type, hands each
// payload to the audio or the video parser, and keeps the statistics that RTCP reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/rate_control/rate_counter.h"
#include "rtp_rtcp/rtp/audio_payload_types.h"
#include "rtp_rtcp/rtp/csrc_list.h"
#include "rtp_rtcp/rtp/receive_statistics.h"
#include "rtp_rtcp/rtp/rtp_header.h"
#include "rtp_rtcp/rtp/rtp_receiver_audio.h"
#include "rtp_rtcp/rtp/rtp_receiver_core.h"
#include "rtp_rtcp/rtp/source_validation.h"
#include "rtp_rtcp/rtp_rtcp_callbacks.h"
#include "rtp_rtcp/rtp_rtcp_internal.h"
#include "rtp_rtcp/video/rtp_receiver_video.h"

namespace kavrel {

/// Packets come from the network thread, timer checks from the process thread and queries from any.
/// Each callback has its own slot, and the receive lock guards the rest and is released before any
/// callback.
class RTPReceiver final : public RTPReceiverCore {
 public:
  RTPReceiver(int32_t id, bool audio, RtpRtcpInternal& owner);
  ~RTPReceiver();

  /// Back to the state after construction, but for the callbacks and the NACK method.
  void Init();
  void ChangeUniqueId(int32_t id);
  void RegisterIncomingRTPCallback(RtpReceiverObserver* observer);
  void RegisterIncomingDataCallback(RtpPayloadReceiver* payloadSink);

  /// Both parsers take settings; only the one for the module's medium sees packets.
  RTPReceiverAudio& Audio() { return _audio; }
  const RTPReceiverAudio& Audio() const { return _audio; }
  RTPReceiverVideo& Video() { return _video; }

  [[nodiscard]] int32_t RegisterReceivePayload(const char* payloadName, int8_t payloadType,
                                               uint32_t frequency, uint8_t channels, uint32_t rate);
  [[nodiscard]] int32_t DeRegisterReceivePayload(int8_t payloadType);
  [[nodiscard]] int32_t ReceivePayloadType(const char* payloadName, uint32_t frequency,
                                           uint8_t channels, int8_t* payloadType,
                                           uint32_t rate) const;
  int32_t ReceivePayload(int8_t payloadType, char* payloadName, uint32_t* frequency,
                         uint8_t* channels, uint32_t* rate) const;
  [[nodiscard]] int32_t RemotePayload(char* payloadName, int8_t* payloadType, uint32_t* frequency,
                                      uint8_t* channels) const;
  /// The description of the codec that arrived last.
  PayloadRecord LastPayload() const;

  /// `info` is what the header parser found in `packet`.
  [[nodiscard]] int32_t IncomingRTPPacket(RTPHeaderInfo& info, std::span<const uint8_t> packet);

  uint32_t RemoteSSRC() const;
  /// Packets of other SSRCs that were dropped because they were not, or not yet, the stream.
  uint32_t ForeignPacketsDropped() const;
  CsrcList RemoteCSRCs() const;
  [[nodiscard]] int32_t EstimatedRemoteTimeStamp(uint32_t& timestamp) const;
  void SetSSRCFilter(std::optional<uint32_t> allowedSSRC);
  [[nodiscard]] int32_t SSRCFilter(uint32_t& allowedSSRC) const;
  void SetNACKStatus(NACKMethod method);

  /// With `reset` it closes the report interval; without, it repeats the last report.
  std::optional<ReceptionReport> StatisticsRTP(bool reset);
  void ResetStatistics();
  void DataCountersRTP(uint32_t* bytes, uint32_t* packets) const;
  void ResetDataCounters();
  /// The average bytes of header and padding in a packet.
  uint16_t ReceivedPacketOverhead() const;
  void UpdateBitrate();
  uint32_t BitrateNow() const;

  void SetPacketTimeout(uint32_t timeoutMs);
  void CheckPacketTimeout();
  void ReportDeadOrAlive(bool rtcpAlive);

  [[nodiscard]] int32_t DeliverPayload(std::span<const uint8_t> payload,
                                       const RTPHeaderInfo& info) override;
  uint32_t RemoteTimestamp() const override;
  uint16_t RemoteSequenceNumber() const override;
  std::optional<PayloadRecord> FindPayload(int8_t payloadType) const override;

 private:
  /// How to read the packet in hand.
  struct PayloadMatch {
    PayloadKind kind = PayloadKind::kMedia;
    PayloadRecord record;
  };

  /// The registered payload types, and the one in use.
  struct Payloads {
    PayloadRecords records;
    AudioPayloadTypes audioTypes;
    int8_t redType = kNoPayloadType;
    int8_t lastType = kNoPayloadType;       ///< Never comfort noise, an event or RED.
    int8_t lastMediaType = kNoPayloadType;  ///< Never FEC either.
    PayloadRecord last;
  };

  /// What is known of the remote source.
  struct Source {
    uint32_t ssrc = 0;
    CsrcList csrcs;
    uint32_t lastArrivalMs = 0;              ///< 0 before the first packet and after a time-out.
    std::optional<uint32_t> lastArrivalRtp;  ///< Of the last packet in order.
    uint32_t lastTimestamp = 0;
    uint16_t lastSequenceNumber = 0;
    size_t lastPayloadLength = 0;
    uint16_t packetOverhead = kRtpFixedHeaderBytes;
  };

  /// In rtp_receiver_payloads.cpp.
  [[nodiscard]] int32_t AddPayload(std::string_view name, int8_t payloadType, uint32_t frequency,
                                   uint8_t channels, uint32_t rate);
  void RemovePayload(int8_t payloadType);
  void ForgetCurrentPayload();
  std::optional<PayloadMatch> HandlePayloadType(int8_t payloadType, uint8_t firstPayloadByte);
  std::optional<PayloadKind> MatchSignalling(int8_t payloadType);
  bool SwitchToPayload(int8_t payloadType, const PayloadRecord& record);
  [[nodiscard]] bool InitializeDecoder(int8_t payloadType, const PayloadRecord& record);

  enum class Admission { kFiltered, kForeign, kAdmitted };
  Admission Admit(const RTPHeader& header, bool keepalive);
  bool IsOfStream(const RTPHeader& header, bool keepalive);
  void HandleSSRC(const RTPHeader& header);
  void HandleCSRCs(const RTPHeader& header);
  bool IsRetransmission(const RTPHeader& header, uint32_t nowMs) const;
  void UpdateReceiveStatistics(const RTPHeader& header, size_t payloadLength, bool delivered);
  uint32_t ClockRate() const;

  /// Calls the observer, if there is one, with the module's id and `args`.
  template <typename... Params, typename... Args>
  void Notify(void (RtpReceiverObserver::*event)(int32_t, Params...), Args... args) {
    _observer.Call([&](RtpReceiverObserver& observer) { (observer.*event)(_trace.Id(), args...); });
  }

  Tracer _trace;
  const bool _isAudio;
  RtpRtcpInternal& _owner;
  RTPReceiverAudio _audio;
  RTPReceiverVideo _video;

  CallbackSlot<RtpReceiverObserver> _observer;
  CallbackSlot<RtpPayloadReceiver> _payloadSink;

  const std::unique_ptr<CriticalSection> _receiveLock = CriticalSection::Create();
  Payloads _payloads;
  Source _source;
  ReceiveStatistics _statistics;
  RateCounter _rate;
  std::optional<uint32_t> _ssrcFilter;
  SourceValidation _sources;
  uint32_t _packetTimeoutMs = 0;
  NACKMethod _nackMethod = NACKMethod::kOff;
};

}  // namespace kavrel
