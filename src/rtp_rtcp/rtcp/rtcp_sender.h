// Decides when an RTCP datagram is due and what goes into it, and sends it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "orvane/transport.h"
#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/rate_control/receive_rate_controller.h"
#include "rtp_rtcp/rate_control/tmmbr_set_keeper.h"
#include "rtp_rtcp/rtcp/rtcp_writer.h"
#include "rtp_rtcp/rtp/csrc_list.h"
#include "rtp_rtcp/rtp/rtp_clock.h"
#include "rtp_rtcp/rtp_rtcp_internal.h"

namespace kavrel {

struct RtcpRequest {
  uint32_t flags = 0;        ///< A set of RtcpPacketFlag.
  uint16_t roundTripMs = 0;  ///< Paces FIR and the rate estimate.
  uint64_t pictureId = 0;    ///< For SLI and RPSI.
  std::span<const uint16_t> nackList;
  bool early = false;  ///< A report out of turn, which leaves the next one where it was.
};

/// Any thread may send. The transport's slot has its lock, held across a send; the sender lock
/// guards the rest and is not. With the sender lock held the only thing asked of the
/// owner is the bounding set, so the RTCP receiver's lock comes after it and never before.
class RTCPSender {
 public:
  RTCPSender(int32_t id, bool audio, RtpRtcpInternal& owner);
  ~RTCPSender();

  /// Back to the state after construction. The added report blocks and mixed names stay.
  void Init();
  void ChangeUniqueId(int32_t id) { _trace.SetId(id); }
  void RegisterSendTransport(Transport* transport);

  void SetRTCPStatus(RTCPMethod method);
  RTCPMethod Status() const;
  /// Stopping sends a BYE and returns the result of that.
  [[nodiscard]] int32_t SetSendingStatus(bool sending);
  bool Sending() const;
  void SetSSRC(uint32_t ssrc);
  void SetRemoteSSRC(uint32_t ssrc);

  /// Whether the caller should now send a report. Only one of the threads that ask is told so. A
  /// video report that is nearly due goes out ahead of a key frame instead of queuing behind it.
  bool ReportDue(bool sendKeyframeBeforeRTP);
  [[nodiscard]] int32_t SendRTCP(const RtcpRequest& request);
  /// A sender report out of turn, for a peer that asks for one. Like early feedback, it goes at
  /// most once between two regular reports (RFC 4585, 3.5.2); a request beyond that gets 0.
  [[nodiscard]] int32_t SendEarlyReport();
  uint32_t SendTimeOfSendReport(uint32_t compactNTP) const;

  [[nodiscard]] int32_t SetCNAME(const char* cname);
  [[nodiscard]] int32_t CNAME(char* cname) const;
  [[nodiscard]] int32_t AddMixedCNAME(uint32_t ssrc, const char* cname);
  [[nodiscard]] int32_t RemoveMixedCNAME(uint32_t ssrc);
  [[nodiscard]] int32_t AddReportBlock(uint32_t ssrc, const RTCPReportBlock* block);
  [[nodiscard]] int32_t RemoveReportBlock(uint32_t ssrc);
  void SetCSRCs(const CsrcList& csrcs);
  void SetCSRCStatus(bool include);
  [[nodiscard]] int32_t SetCameraDelay(int32_t delayMs);
  [[nodiscard]] int32_t SetApplicationSpecificData(uint8_t subType, uint32_t name,
                                                   const uint8_t* data, uint16_t length);
  [[nodiscard]] int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric* metric);

  void SetTMMBRStatus(bool enable);
  bool TMMBR() const;
  [[nodiscard]] int32_t RequestTMMBR(uint32_t bitrateKbit, uint32_t packetOverhead);
  void SetTMMBN(const TMMBRTupleSet* boundingSet, uint32_t maxBitrateKbit);
  RateControlRegion FeedRateControl(const RateControlInput& input, bool& firstOverUse);

 private:
  /// What the rest of the module contributes to one datagram.
  struct OwnerState {
    NtpTime now;
    std::optional<RTCPReportBlock> reportBlock;
    uint32_t packetsSent = 0;
    uint32_t bytesSent = 0;
    uint32_t bitrateSent = 0;
    uint32_t clockRateHz = 0;
    int8_t payloadType = 0;
  };

  struct SentReport {
    uint32_t compactNtp = 0;
    uint32_t sendTimeMs = 0;
  };

  /// Everything that Init resets.
  struct Session {
    RTCPMethod method = RTCPMethod::kOff;
    bool sending = false;
    uint32_t ssrc = 0;
    uint32_t remoteSSRC = 0;
    uint32_t nextReportMs = 0;
    bool earlyReportSent = false;  ///< Since the last regular report.
    uint32_t pendingFlags = 0;     ///< Messages that wait for the next datagram.
    std::string cname;
    CsrcList csrcs;
    int32_t cameraDelayMs = 0;
    std::array<SentReport, 60> sentReports{};  ///< Newest first.
    std::optional<RtcpAppData> app;
    RTCPVoIPMetric voipMetric;
    uint8_t firSequenceNumber = 0;
    uint32_t lastFirMs = 0;
    bool tmmbrOn = false;
    TMMBRTuple tmmbrRequest;
    ReceiveRateController rateController;
  };

  OwnerState AskOwner(bool withReportBlock);
  uint32_t CompleteFlags(uint32_t flags);
  void ScheduleNextReport(uint32_t bitrateSent);
  void Compose(RtcpWriter& writer, const RtcpRequest& request, const OwnerState& state);
  void ComposeReport(RtcpWriter& writer, const std::optional<RTCPSenderInfo>& senderInfo,
                     const std::optional<RTCPReportBlock>& ownBlock) const;
  RTCPSenderInfo NoteSenderReport(const OwnerState& state);
  bool FirDue(uint16_t roundTripMs);
  bool TmmbrWouldBind(uint16_t roundTripMs);
  [[nodiscard]] int32_t Transmit(std::span<const uint8_t> datagram);
  std::optional<std::string> CheckedCname(const char* cname, const char* function) const;

  Tracer _trace;
  const bool _audio;
  RtpRtcpInternal& _owner;

  CallbackSlot<Transport> _transport;

  const std::unique_ptr<CriticalSection> _senderLock = CriticalSection::Create();
  Session _session;
  ReportBlockMap _reportBlocks;
  CnameMap _mixedCNAMEs;
  bool _includeCSRCs = true;
  TMMBRSetKeeper _tmmbrKeeper;
};

}  // namespace kavrel
