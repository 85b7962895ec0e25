// The module's RTCP reports, in both directions.
#include "rtp_rtcp/module_rtp_rtcp_impl.h"

namespace kavrel {

// Carries the module's RTCP calls to two members: _rtcpSender for what goes out and _rtcpReceiver
// for what the far end has sent. The RTCP method concerns both, so SetRTCPStatus writes it to each
// and RTCP() asks each. Periodic reports start in Process, which calls SendReportIfDue; when the
// sender finds one due, SendWithRoundTrip adds the round trip that RemoteRoundTrip looks up. No
// module lock is taken here, as the members lock themselves.
int32_t ModuleRtpRtcpImpl::RegisterIncomingRTCPCallback(RtcpReceiverObserver* callback) {
  _trace.ModuleCall("RegisterIncomingRTCPCallback(incomingMessagesCallback:0x%x)",
                    Address(callback));
  _rtcpReceiver.RegisterIncomingRTCPCallback(callback);
  return 0;
}

// The sender decides whether RTCP is off. Only when it is on does the receiver's status name the
// method.
RTCPMethod ModuleRtpRtcpImpl::RTCP() const {
  _trace.ModuleCall("RTCP()");
  return _rtcpSender.Status() == RTCPMethod::kOff ? RTCPMethod::kOff : _rtcpReceiver.Status();
}

int32_t ModuleRtpRtcpImpl::SetRTCPStatus(RTCPMethod method) {
  _trace.ModuleCall("SetRTCPStatus(%d)", static_cast<int>(method));
  _rtcpSender.SetRTCPStatus(method);
  // The receiver needs the same method as the sender, because its copy is the one RTCP() returns
  // while the sender is on.
  _rtcpReceiver.SetRTCPStatus(method);
  return 0;
}

// ---- Sending ----

int32_t ModuleRtpRtcpImpl::SendRTCP(uint32_t rtcpPacketTypeFlags) {
  _trace.ModuleCall("SendRTCP(0x%x)", rtcpPacketTypeFlags);
  // Only the flags are named, so the round trip keeps its default. SendWithRoundTrip is the way to
  // send one along.
  return _rtcpSender.SendRTCP({.flags = rtcpPacketTypeFlags});
}

int32_t ModuleRtpRtcpImpl::SendWithRoundTrip(RtcpPacketFlag flag) {
  // Reads the round trip anew for each packet and takes the latest one, not the minimum that
  // MinRoundTripMs gives.
  return _rtcpSender.SendRTCP({.flags = flag, .roundTripMs = RemoteRoundTrip().last});
}

void ModuleRtpRtcpImpl::SendReportIfDue(bool beforeKeyFrame) {
  // Process asks on every pass, so ReportDue has to hold reports back between intervals. The flag
  // only affects that decision; the report is requested in the same way either way.
  if (_rtcpSender.ReportDue(beforeKeyFrame)) {
    static_cast<void>(SendWithRoundTrip(kRtcpFlagReport));  // Reports are best effort.
  }
}

void ModuleRtpRtcpImpl::OnReceivedSendReportRequest() {
  // A request skips the ReportDue check that periodic reports go through.
  static_cast<void>(_rtcpSender.SendEarlyReport());  // Answering is best effort.
}

uint32_t ModuleRtpRtcpImpl::SendTimeOfSendReport(uint32_t compactNTP) {
  return _rtcpSender.SendTimeOfSendReport(compactNTP);
}

int32_t ModuleRtpRtcpImpl::SetCNAME(const char* cname) {
  // A null name is traced as empty text, since printing null with %s is undefined. The sender
  // still receives the null itself and decides the result.
  _trace.ModuleCall("SetCNAME(%.256s)", cname ? cname : "");
  return _rtcpSender.SetCNAME(cname);
}

int32_t ModuleRtpRtcpImpl::CNAME(char* cname) {
  _trace.ModuleCall("CNAME()");
  // No length goes along, so the caller's buffer must hold the longest name the sender can write.
  return _rtcpSender.CNAME(cname);
}

int32_t ModuleRtpRtcpImpl::AddMixedCNAME(uint32_t ssrc, const char* cname) {
  _trace.ModuleCall("AddMixedCNAME(SSRC:%u)", ssrc);
  return _rtcpSender.AddMixedCNAME(ssrc, cname);
}

int32_t ModuleRtpRtcpImpl::RemoveMixedCNAME(uint32_t ssrc) {
  _trace.ModuleCall("RemoveMixedCNAME(SSRC:%u)", ssrc);
  return _rtcpSender.RemoveMixedCNAME(ssrc);
}

int32_t ModuleRtpRtcpImpl::AddRTCPReportBlock(uint32_t ssrc, const RTCPReportBlock* block) {
  _trace.ModuleCall("AddRTCPReportBlock()");
  return _rtcpSender.AddReportBlock(ssrc, block);
}

int32_t ModuleRtpRtcpImpl::RemoveRTCPReportBlock(uint32_t ssrc) {
  _trace.ModuleCall("RemoveRTCPReportBlock()");
  return _rtcpSender.RemoveReportBlock(ssrc);
}

int32_t ModuleRtpRtcpImpl::SetRTCPApplicationSpecificData(uint8_t subType, uint32_t name,
                                                          const uint8_t* data, uint16_t length) {
  // The name of an RTCP APP packet is four characters packed into 32 bits, so in hex each pair of
  // digits is one character.
  _trace.ModuleCall("SetRTCPApplicationSpecificData(subType:%d name:0x%x)", subType, name);
  return _rtcpSender.SetApplicationSpecificData(subType, name, data, length);
}

int32_t ModuleRtpRtcpImpl::SetRTCPVoIPMetrics(const RTCPVoIPMetric* metric) {
  _trace.ModuleCall("SetRTCPVoIPMetrics()");
  return _rtcpSender.SetRTCPVoIPMetrics(metric);
}

// ---- What the far end has reported ----

int32_t ModuleRtpRtcpImpl::RemoteCNAME(uint32_t remoteSSRC, char* cname) const {
  _trace.ModuleCall("RemoteCNAME(SSRC:%u)", remoteSSRC);
  return _rtcpReceiver.CNAME(remoteSSRC, cname);
}

int32_t ModuleRtpRtcpImpl::RemoteNTP(uint32_t* ntpSeconds, uint32_t* ntpFraction,
                                     uint32_t* arrivalSeconds, uint32_t* arrivalFraction) const {
  _trace.ModuleCall("RemoteNTP()");
  // One copy serves all four values, so they belong to the same report even if another arrives
  // meanwhile.
  const ReceivedSenderReport report = _rtcpReceiver.LastSenderReport();
  StoreIfWanted(ntpSeconds, report.info.ntpSeconds);
  StoreIfWanted(ntpFraction, report.info.ntpFraction);
  StoreIfWanted(arrivalSeconds, report.arrival.seconds);
  StoreIfWanted(arrivalFraction, report.arrival.fraction);
  return 0;
}

int32_t ModuleRtpRtcpImpl::LastReceivedNTP(uint32_t& arrivalSeconds, uint32_t& arrivalFraction,
                                           uint32_t& remoteSR) {
  const ReceivedSenderReport report = _rtcpReceiver.LastSenderReport();
  arrivalSeconds = report.arrival.seconds;
  arrivalFraction = report.arrival.fraction;
  // The compact form is the middle 32 bits of the 64-bit NTP time: seconds 0x00010203 and fraction
  // 0x04050607 give 0x02030405.
  remoteSR = NtpTime{report.info.ntpSeconds, report.info.ntpFraction}.Compact();
  return 0;
}

int32_t ModuleRtpRtcpImpl::RTT(uint32_t remoteSSRC, uint16_t* rtt, uint16_t* avgRTT,
                               uint16_t* minRTT, uint16_t* maxRTT) const {
  _trace.ModuleCall("RTT()");
  return _rtcpReceiver.RTT(remoteSSRC, rtt, avgRTT, minRTT, maxRTT);
}

uint16_t ModuleRtpRtcpImpl::MinRoundTripMs(uint32_t remoteSSRC) const {
  return _rtcpReceiver.RoundTrip(remoteSSRC).min;
}

RoundTripTimes ModuleRtpRtcpImpl::RemoteRoundTrip() const {
  // The SSRC comes from the RTP receiver at each call, so the lookup follows a change of remote
  // stream by itself.
  return _rtcpReceiver.RoundTrip(_rtpReceiver.RemoteSSRC());
}

int32_t ModuleRtpRtcpImpl::ResetRTT(uint32_t remoteSSRC) {
  _trace.ModuleCall("ResetRTT(SSRC:%u)", remoteSSRC);
  return _rtcpReceiver.ResetRTT(remoteSSRC);
}

int32_t ModuleRtpRtcpImpl::RemoteRTCPStat(uint32_t remoteSSRC, RTCPReportBlock* block) {
  _trace.ModuleCall("RemoteRTCPStat()");
  return _rtcpReceiver.StatisticsReceived(remoteSSRC, block);
}

int32_t ModuleRtpRtcpImpl::RemoteRTCPStat(RTCPSenderInfo* senderInfo) {
  _trace.ModuleCall("RemoteRTCPStat()");
  return _rtcpReceiver.SenderInfoReceived(senderInfo);
}

}  // namespace kavrel
