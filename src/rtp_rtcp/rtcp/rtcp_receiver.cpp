/*
 * Turns the result of one parsed datagram into calls on the owner and the observers, and keeps
 * what the far ends reported for later queries. HandleDatagram fills the tables under the receiver
 * lock and returns an RTCPPacketInformation; DispatchPacketInformation then acts on that value
 * without the lock, so that the owner and the observers may call back in. The timer methods
 * compare ticks with the last arrival, where 0 stands for none, and expire what has gone silent.
 * The queries copy their answers out under the lock, so no caller holds a reference into the
 * tables.
 */
#include "rtp_rtcp/rtcp/rtcp_receiver.h"

#include <algorithm>
#include <array>

#include "platform/text.h"
#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_utility.h"

namespace kavrel {
namespace {

// Five report intervals without a word (RFC 3550, 6.3.5).
constexpr uint32_t kSourceLifetimeMs = 25000;

}  // namespace

// Keeps a running mean without storing the samples. With an average of 100 after one sample, a
// second of 201 gives 201 / 2 + 100 * 1 / 2 = 150.5, and the added half makes that 151.
void RoundTripTimes::Add(uint16_t sampleMs) {
  last = sampleMs;
  max = std::max(max, sampleMs);
  // A min of 0 means that nothing has been measured yet. This works because RoundTripMs gives at
  // least 1.
  min = min == 0 ? sampleMs : std::min(min, sampleMs);
  // The count before this sample is the weight of the old average, so the first sample is divided
  // by 1 and the initial average counts for nothing.
  const auto before = static_cast<float>(samples++);
  const float mean = sampleMs / (before + 1) + average * before / (before + 1);
  average = SaturateTo<uint16_t>(mean + 0.5F);
}

RTCPReceiver::RTCPReceiver(int32_t id, RtpRtcpInternal& owner)
    : _trace(kTraceRtpRtcp, id), _owner(owner) {
  _trace.Memory("%s created", "kavrel::RTCPReceiver::RTCPReceiver");
}

RTCPReceiver::~RTCPReceiver() {
  _trace.Memory("%s deleted", "kavrel::RTCPReceiver::~RTCPReceiver");
}

void RTCPReceiver::RegisterIncomingRTCPCallback(RtcpReceiverObserver* observer) {
  _observer.Set(observer);
}

void RTCPReceiver::RegisterIncomingVideoCallback(RtpVideoObserver* observer) {
  _videoObserver.Set(observer);
}

void RTCPReceiver::SetRTCPStatus(RTCPMethod method) {
  ScopedLock lock(*_receiverLock);
  _method = method;
}

RTCPMethod RTCPReceiver::Status() const {
  ScopedLock lock(*_receiverLock);
  return _method;
}

void RTCPReceiver::SetSSRC(uint32_t ssrc) {
  ScopedLock lock(*_receiverLock);
  _ssrc = ssrc;
}

void RTCPReceiver::SetRemoteSSRC(uint32_t ssrc) {
  ScopedLock lock(*_receiverLock);
  _remoteSSRC = ssrc;
  // The stored times belong to the clock of the previous source and must not be taken for those of
  // the new one.
  _lastSenderReport = {};
}

// ---- Acting on a datagram ----

void RTCPReceiver::DispatchPacketInformation(const RTCPPacketInformation& information) {
  const uint32_t flags = information.flags;
  // Holds the last report block that was accepted from the datagram; earlier ones only reach the
  // stored statistics.
  if (const auto& report = information.lossReport) {
    _owner.OnPacketLossStatisticsUpdate(report->block.fractionLost, report->roundTripMs,
                                        report->block.extendedHighSeqNum, report->block.jitter);
  }
  if (flags & kRtcpFlagSr) _owner.UpdateLipSync();
  if (flags & kRtcpFlagSrRequest) _owner.OnReceivedSendReportRequest();
  if (!information.nackList.empty()) {
    _trace.StateInfo("SIG [RTCP] Incoming NACK to id:%d", _trace.Id());
    _owner.OnReceivedNACK(static_cast<uint16_t>(information.nackList.size()),
                          information.nackList.data());
  }
  if (flags & kRtcpFlagTmmbr) {
    _trace.StateInfo("SIG [RTCP] Incoming TMMBR to id:%d", _trace.Id());
    _owner.OnReceivedTMMBR();
  }
  // A datagram with both PLI and FIR leads to a single key frame request, and the trace then names
  // PLI.
  if (flags & (kRtcpFlagPli | kRtcpFlagFir)) {
    _trace.StateInfo("SIG [RTCP] Incoming %s to id:%d", flags & kRtcpFlagPli ? "PLI" : "FIR",
                     _trace.Id());
    _owner.OnReceivedIntraFrameRequest(0);
  }
  if (flags & kRtcpFlagSli) _owner.OnReceivedSliceLossIndication(information.sliPictureId);
  if (flags & kRtcpFlagRpsi) {
    _owner.OnReceivedReferencePictureSelectionIndication(information.rpsiPictureId);
  }
  NotifyObserver(information);
}

// The flag for a sender report is set only when it comes from the expected remote source, so a
// sender report from another source is announced as a receive report.
void RTCPReceiver::NotifyObserver(const RTCPPacketInformation& information) {
  Notify(information.flags & kRtcpFlagSr ? &RtcpReceiverObserver::OnSendReportReceived
                                         : &RtcpReceiverObserver::OnReceiveReportReceived,
         information.senderSSRC);
  if (information.flags & kRtcpFlagVoipMetrics) {
    // The observer gets the metric both as a structure and in its written form. The bytes live on
    // this stack frame and are gone after the call.
    std::array<uint8_t, kVoipMetricBytes> bytes{};
    ByteWriter writer(bytes);
    rtcp::WriteVoipMetric(writer, information.voipMetric);
    Notify(&RtcpReceiverObserver::OnXRVoIPMetricReceived, &information.voipMetric, bytes.data());
  }
  for (const RtcpAppData& app : information.apps) {
    Notify(&RtcpReceiverObserver::OnApplicationDataReceived, app.subType, app.name,
           static_cast<uint16_t>(app.data.size()), app.data.data());
  }
}

void RTCPReceiver::OnReceivedIntraFrameRequest(uint8_t message) {
  _videoObserver.Call([&](RtpVideoObserver& observer) {
    observer.OnReceivedIntraFrameRequest(_trace.Id(), message);
  });
}

// ---- Timers ----

bool RTCPReceiver::ReceivedWithin(uint32_t windowMs) const {
  ScopedLock lock(*_receiverLock);
  return _lastReceivedMs != 0 && RtpClock::TickMs() - _lastReceivedMs < windowMs;
}

void RTCPReceiver::SetPacketTimeout(uint32_t timeoutMs) {
  ScopedLock lock(*_receiverLock);
  _packetTimeoutMs = timeoutMs;
}

// Reports each silence once: clearing the arrival time makes later calls return early until
// another datagram comes in. With a time-out of 5000 ms, 5000 ms of silence is still accepted and
// 5001 is not.
void RTCPReceiver::PacketTimeout() {
  ScopedLock lock(*_receiverLock);
  if (_packetTimeoutMs == 0 || _lastReceivedMs == 0) return;
  if (RtpClock::TickMs() - _lastReceivedMs <= _packetTimeoutMs) return;
  _lastReceivedMs = 0;
  // The observer must be called without the lock, since it may query this object.
  lock.Leave();
  Notify(&RtcpReceiverObserver::OnRTCPPacketTimeout);
}

bool RTCPReceiver::SweepReceiveInformation() {
  ScopedLock lock(*_receiverLock);
  // Erasing comes before expiring, so a source that expires in this sweep keeps its record until
  // the next one. A source that said goodbye thus goes in two steps: first its requests, then the
  // record.
  _sources.EraseIf([](const RTCPReceiveInformation& source) {
    return source.lastTimeReceived == 0 && source.readyForDelete;
  });

  const uint32_t nowMs = RtpClock::TickMs();
  bool expired = false;
  for (auto& entry : _sources) {
    RTCPReceiveInformation& source = entry.record;
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (source.lastTimeReceived != 0 && nowMs - source.lastTimeReceived > kSourceLifetimeMs) {
      source.requests.Clear();
      source.lastTimeReceived = 0;
      expired = true;
    }
  }
  return expired;
}

// ---- Queries ----

ReceivedSenderReport RTCPReceiver::LastSenderReport() const {
  ScopedLock lock(*_receiverLock);
  return _lastSenderReport;
}

int32_t RTCPReceiver::SenderInfoReceived(RTCPSenderInfo* senderInfo) const {
  constexpr const char* kFunction = "kavrel::RTCPReceiver::SenderInfoReceived";
  if (!senderInfo) return _trace.Fail("%s invalid argument", kFunction);
  const ReceivedSenderReport report = LastSenderReport();
  // An arrival time of 0 seconds marks that no sender report has come since the start or the last
  // change of the remote SSRC.
  if (report.arrival.seconds == 0)
    return _trace.Fail(kTraceWarning, "%s No received SR", kFunction);
  *senderInfo = report.info;
  return 0;
}

int32_t RTCPReceiver::StatisticsReceived(uint32_t remoteSSRC, RTCPReportBlock* block) const {
  if (!block) return _trace.Fail("%s invalid argument", "kavrel::RTCPReceiver::StatisticsReceived");
  ScopedLock lock(*_receiverLock);
  const ReportBlockInformation* information = _reportBlocks.Find(remoteSSRC);
  if (!information) return FailWithoutReportBlock(remoteSSRC);
  *block = information->block;
  return 0;
}

RoundTripTimes RTCPReceiver::RoundTrip(uint32_t remoteSSRC) const {
  ScopedLock lock(*_receiverLock);
  const ReportBlockInformation* information = _reportBlocks.Find(remoteSSRC);
  return information ? information->roundTrip : RoundTripTimes{};
}

// Succeeds with zeros when the source has sent a report block but no round trip could be measured
// from it.
int32_t RTCPReceiver::RTT(uint32_t remoteSSRC, uint16_t* rtt, uint16_t* avgRTT, uint16_t* minRTT,
                          uint16_t* maxRTT) const {
  ScopedLock lock(*_receiverLock);
  const ReportBlockInformation* information = _reportBlocks.Find(remoteSSRC);
  if (!information) return FailWithoutReportBlock(remoteSSRC);
  StoreIfWanted(rtt, information->roundTrip.last);
  StoreIfWanted(avgRTT, information->roundTrip.average);
  StoreIfWanted(minRTT, information->roundTrip.min);
  StoreIfWanted(maxRTT, information->roundTrip.max);
  return 0;
}

int32_t RTCPReceiver::ResetRTT(uint32_t remoteSSRC) {
  ScopedLock lock(*_receiverLock);
  ReportBlockInformation* information = _reportBlocks.Find(remoteSSRC);
  if (!information) return FailWithoutReportBlock(remoteSSRC);
  // Clears the sample count too, so the next sample starts a new mean, min and max.
  information->roundTrip = {};
  return 0;
}

int32_t RTCPReceiver::FailWithoutReportBlock(uint32_t remoteSSRC) const {
  return _trace.Fail("\tfailed to GetReportBlockInformation(%u)", remoteSSRC);
}

// The buffer must have room for kCnameBytes, whatever the length of the name.
int32_t RTCPReceiver::CNAME(uint32_t remoteSSRC, char* cname) const {
  if (!cname) return _trace.Fail("%s invalid argument", "kavrel::RTCPReceiver::CNAME");
  ScopedLock lock(*_receiverLock);
  const std::string* name = _cnames.Find(remoteSSRC);
  if (!name) return _trace.Fail("\tfailed to GetCnameInformation(%u)", remoteSSRC);
  static_cast<void>(CopyText({cname, kCnameBytes}, *name));  // A CNAME has at most 255 bytes.
  return 0;
}

// Appends the live requests of all sources behind the first accNumCandidates entries, which belong
// to the caller, and returns the total. With 1 such entry, 3 live requests and a size of 3, the
// set gets 2 more and the result is 3. Without a set it only counts, ignores the size and returns
// 4.
int32_t RTCPReceiver::TMMBRReceived(uint32_t size, uint32_t accNumCandidates,
                                    TMMBRTupleSet* candidateSet) {
  ScopedLock lock(*_receiverLock);
  if (_sources.Size() == 0) return -1;
  const uint32_t nowMs = RtpClock::TickMs();
  size_t count = accNumCandidates;
  if (candidateSet) candidateSet->resize(count);

  for (auto& source : _sources) {
    auto& requests = source.record.requests;
    requests.EraseIf(
        [nowMs](const TmmbrRequest& old) { return nowMs - old.receivedMs > kSourceLifetimeMs; });
    for (const auto& request : requests) {
      // Leaves only the inner loop, so the stale requests of the remaining sources are still
      // erased.
      if (candidateSet && count >= size) break;
      if (candidateSet) candidateSet->push_back(request.record.tuple);
      ++count;
    }
  }
  return static_cast<int32_t>(count);
}

// Gives -1 both for an unknown remote source and for an empty set, and then leaves the outputs
// untouched. The owner flag tells whether one of the tuples carries our own SSRC.
int32_t RTCPReceiver::BoundingSet(bool& tmmbrOwner, TMMBRTupleSet& boundingSet) const {
  ScopedLock lock(*_receiverLock);
  const RTCPReceiveInformation* source = _sources.Find(_remoteSSRC);
  if (!source || source->boundingSet.empty()) return -1;
  boundingSet = source->boundingSet;
  tmmbrOwner = std::any_of(boundingSet.begin(), boundingSet.end(),
                           [this](const TMMBRTuple& tuple) { return tuple.ssrc == _ssrc; });
  return static_cast<int32_t>(boundingSet.size());
}

}  // namespace kavrel
