// Keeps what the far ends report by RTCP, and passes on what has to be acted on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/rtcp/rtcp_parser.h"
#include "rtp_rtcp/rtcp/source_table.h"
#include "rtp_rtcp/rtp/rtp_clock.h"
#include "rtp_rtcp/rtp_rtcp_callbacks.h"
#include "rtp_rtcp/rtp_rtcp_internal.h"

namespace kavrel {

/// What one datagram asks to have done.
struct RTCPPacketInformation {
  struct LossReport {
    RTCPReportBlock block;
    uint16_t roundTripMs = 0;
  };

  uint32_t flags = 0;       ///< A set of RtcpPacketFlag.
  uint32_t senderSSRC = 0;  ///< Of the last report.
  std::optional<LossReport> lossReport;
  std::vector<uint16_t> nackList;
  std::vector<RtcpAppData> apps;
  uint8_t sliPictureId = 0;
  uint64_t rpsiPictureId = 0;
  RTCPVoIPMetric voipMetric;
};

/// In ms; all 0 before the first measurement.
struct RoundTripTimes {
  void Add(uint16_t sampleMs);

  uint16_t last = 0;
  uint16_t average = 0;
  uint16_t min = 0;
  uint16_t max = 0;
  uint32_t samples = 0;
};

/// The remote source's last sender report; all 0 before the first.
struct ReceivedSenderReport {
  RTCPSenderInfo info;
  NtpTime arrival;
};

/// Datagrams come from the network thread, timer checks from the process thread and queries from
/// any. Each observer has its own slot. The receiver lock guards the rest; neither the owner nor an
/// observer is called with it held.
class RTCPReceiver {
 public:
  RTCPReceiver(int32_t id, RtpRtcpInternal& owner);
  ~RTCPReceiver();

  void ChangeUniqueId(int32_t id) { _trace.SetId(id); }
  void RegisterIncomingRTCPCallback(RtcpReceiverObserver* observer);
  void RegisterIncomingVideoCallback(RtpVideoObserver* observer);
  void SetRTCPStatus(RTCPMethod method);
  RTCPMethod Status() const;
  void SetSSRC(uint32_t ssrc);
  /// Also forgets the last sender report.
  void SetRemoteSSRC(uint32_t ssrc);

  RTCPPacketInformation HandleDatagram(RtcpParser& parser);
  void DispatchPacketInformation(const RTCPPacketInformation& information);

  /// Whether a datagram has arrived within that time, and since the last time-out.
  bool ReceivedWithin(uint32_t windowMs) const;
  void SetPacketTimeout(uint32_t timeoutMs);
  void PacketTimeout();
  /// Expires the sources that have fallen silent. True when the bounding set may have changed.
  bool SweepReceiveInformation();

  ReceivedSenderReport LastSenderReport() const;
  [[nodiscard]] int32_t SenderInfoReceived(RTCPSenderInfo* senderInfo) const;
  [[nodiscard]] int32_t StatisticsReceived(uint32_t remoteSSRC, RTCPReportBlock* block) const;
  [[nodiscard]] int32_t RTT(uint32_t remoteSSRC, uint16_t* rtt, uint16_t* avgRTT, uint16_t* minRTT,
                            uint16_t* maxRTT) const;
  /// The same for the module's own use, where an unknown source is no error.
  RoundTripTimes RoundTrip(uint32_t remoteSSRC) const;
  [[nodiscard]] int32_t ResetRTT(uint32_t remoteSSRC);
  [[nodiscard]] int32_t CNAME(uint32_t remoteSSRC, char* cname) const;
  [[nodiscard]] int32_t TMMBRReceived(uint32_t size, uint32_t accNumCandidates,
                                      TMMBRTupleSet* candidateSet);
  [[nodiscard]] int32_t BoundingSet(bool& tmmbrOwner, TMMBRTupleSet& boundingSet) const;

  /// Calls the observer, if there is one, with the module's id and `args`.
  template <typename... Params, typename... Args>
  void Notify(void (RtcpReceiverObserver::*event)(int32_t, Params...), Args... args) {
    _observer.Call(
        [&](RtcpReceiverObserver& observer) { (observer.*event)(_trace.Id(), args...); });
  }
  void OnReceivedIntraFrameRequest(uint8_t message);

 private:
  static constexpr size_t kMaxSources = 128;
  static constexpr size_t kMaxTmmbrRequestsPerSource = 32;

  struct ReportBlockInformation {
    RTCPReportBlock block;
    RoundTripTimes roundTrip;
  };

  struct TmmbrRequest {
    TMMBRTuple tuple;
    uint32_t receivedMs = 0;
  };

  /// Made by a source's first report. Feedback from a source without one is ignored.
  struct RTCPReceiveInformation {
    uint32_t lastTimeReceived = 0;  ///< 0 once it has expired.
    bool readyForDelete = false;
    std::optional<uint8_t> lastFIRSequenceNumber;
    uint32_t lastFIRRequestMs = 0;
    TMMBRTupleSet boundingSet;
    SourceTable<TmmbrRequest, kMaxTmmbrRequestsPerSource> requests;
  };

  /// In rtcp_receiver_handlers.cpp. The handler of a packet's head also takes its items, and every
  /// handler leaves the parser on the first item that it did not take.
  void HandleItem(RtcpParser& parser, RTCPPacketInformation& information);
  void HandleReport(RtcpParser& parser, RTCPPacketInformation& information);
  void HandleReportBlock(const rtcp::Report& report, const rtcp::ReportBlockItem& item,
                         RTCPPacketInformation& information);
  void HandleBye(uint32_t ssrc);
  void HandleFeedback(RtcpParser& parser, RTCPPacketInformation& information);
  void HandleFir(RtcpParser& parser, RTCPReceiveInformation& source,
                 RTCPPacketInformation& information) const;
  void HandleTmmbr(RtcpParser& parser, const rtcp::Feedback& head, RTCPReceiveInformation& source,
                   RTCPPacketInformation& information) const;

  void NotifyObserver(const RTCPPacketInformation& information);
  [[nodiscard]] int32_t FailWithoutReportBlock(uint32_t remoteSSRC) const;

  Tracer _trace;
  RtpRtcpInternal& _owner;

  CallbackSlot<RtcpReceiverObserver> _observer;
  CallbackSlot<RtpVideoObserver> _videoObserver;

  const std::unique_ptr<CriticalSection> _receiverLock = CriticalSection::Create();
  RTCPMethod _method = RTCPMethod::kOff;
  uint32_t _ssrc = 0;
  uint32_t _remoteSSRC = 0;
  uint32_t _lastReceivedMs = 0;  ///< 0 before the first datagram and after a time-out.
  uint32_t _packetTimeoutMs = 0;
  ReceivedSenderReport _lastSenderReport;
  SourceTable<ReportBlockInformation, kMaxSources> _reportBlocks;
  SourceTable<RTCPReceiveInformation, kMaxSources> _sources;
  SourceTable<std::string, kMaxSources> _cnames;
};

}  // namespace kavrel
