// The module's receive side: incoming datagrams, the remote source and its statistics.
#include "rtp_rtcp/module_rtp_rtcp_impl.h"
#include "rtp_rtcp/rtcp/rtcp_format.h"

namespace kavrel {
namespace {

// An RTCP header and an SSRC.
constexpr size_t kMinDatagramBytes = 8;

// Without a report the result is -1 and no output is written. A null pointer marks a value that
// the caller does not want.
int32_t Unpack(const std::optional<ReceptionReport>& report, uint8_t* fractionLost,
               uint32_t* cumulativeLost, uint32_t* extendedMax, uint32_t* jitter,
               uint32_t* maxJitter) {
  if (!report) return -1;
  StoreIfWanted(fractionLost, report->fractionLost);
  StoreIfWanted(cumulativeLost, report->cumulativeLost);
  StoreIfWanted(extendedMax, report->extendedMax);
  StoreIfWanted(jitter, report->jitter);
  StoreIfWanted(maxJitter, report->maxJitter);
  return 0;
}

}  // namespace

int32_t ModuleRtpRtcpImpl::InitReceiver() {
  _trace.ModuleCall("InitReceiver()");
  _packetOverhead = kUdpIpv4OverheadBytes;
  // Zeros clear the last audio report, so UpdateLipSync gives an offset of 0 until a new one is
  // set or read from the sync module.
  static_cast<void>(SetRemoteSyncNTP(0, 0, 0, 0));  // It cannot fail.
  _rtpReceiver.Init();
  return 0;
}

int32_t ModuleRtpRtcpImpl::RegisterIncomingDataCallback(RtpPayloadReceiver* callback) {
  _trace.ModuleCall("RegisterIncomingDataCallback(incomingDataCallback:0x%x)", Address(callback));
  _rtpReceiver.RegisterIncomingDataCallback(callback);
  return 0;
}

int32_t ModuleRtpRtcpImpl::RegisterIncomingRTPCallback(RtpReceiverObserver* callback) {
  _trace.ModuleCall("RegisterIncomingRTPCallback(incomingMessagesCallback:0x%x)",
                    Address(callback));
  _rtpReceiver.RegisterIncomingRTPCallback(callback);
  return 0;
}

// Both entry points call this before they read a header byte. The length check has to come first,
// since the version is in byte 0 and IncomingRTCPPacket reads byte 1 right afterwards.
bool ModuleRtpRtcpImpl::CheckDatagram(std::span<const uint8_t> datagram) const {
  if (datagram.size() < kMinDatagramBytes) {
    _trace.Debug("IncomingPacket invalid buffer or length");
    return false;
  }
  // RTP and RTCP keep the version in the same bits of the first byte, so one check serves both.
  if ((datagram[0] & kRtpVersionMask) != kRtpVersion2) {
    _trace.Debug("IncomingPacket invalid RTP version");
    return false;
  }
  return true;
}

int32_t ModuleRtpRtcpImpl::IncomingPacket(const uint8_t* packet, uint16_t length) {
  _trace.Stream("IncomingPacket(packetLength:%u)", length);
  const std::span<const uint8_t> datagram = AsBytes(packet, length);
  if (!CheckDatagram(datagram)) return -1;

  const RtpHeaderParser headerParser(datagram, _trace);
  // RTP and RTCP may share a port, so this entry point takes both. RTCP must be split off before
  // the RTP header is parsed, because its second byte means something else.
  if (headerParser.RTCP()) return HandleRtcp(datagram);
  RTPHeaderInfo info;
  // The receiver gets the header only once it has parsed completely; a failure leaves its state
  // untouched.
  if (!headerParser.Parse(info)) {
    return _trace.Fail(kTraceDebug, "IncomingPacket invalid RTP header");
  }
  return _rtpReceiver.IncomingRTPPacket(info, datagram);
}

// RTP has no business here: taking it would let anyone who reaches the port replace the stream.
// All of RTCP's packet types count, since a compound may start with any of them.
int32_t ModuleRtpRtcpImpl::IncomingRTCPPacket(const uint8_t* packet, uint16_t length) {
  _trace.Stream("IncomingRTCPPacket(packetLength:%u)", length);
  const std::span<const uint8_t> datagram = AsBytes(packet, length);
  if (!CheckDatagram(datagram)) return -1;
  // The second byte of an RTCP packet is its type.
  if (!rtcp::IsPacketType(datagram[1])) {
    return _trace.Fail(kTraceDebug,
                       "IncomingRTCPPacket dropped a datagram that is not RTCP "
                       "(packet type %u)",
                       unsigned{datagram[1]});
  }
  return HandleRtcp(datagram);
}

// Both entry points end here, so the trace names IncomingPacket even for a datagram that came
// through IncomingRTCPPacket.
int32_t ModuleRtpRtcpImpl::HandleRtcp(std::span<const uint8_t> datagram) {
  RtcpParser parser(datagram, true, _trace);
  if (!parser.IsValid()) return _trace.Fail(kTraceDebug, "IncomingPacket invalid RTCP packet");
  // The inner call reads the datagram and collects what it says; the outer one then acts on the
  // result. Content is thus handed out only after the reading is done.
  _rtcpReceiver.DispatchPacketInformation(_rtcpReceiver.HandleDatagram(parser));
  return 0;
}

// ---- Payload types ----

int32_t ModuleRtpRtcpImpl::RegisterReceivePayload(const char* payloadName, int8_t payloadType,
                                                  uint32_t frequency, uint8_t channels,
                                                  uint32_t rate) {
  _trace.ModuleCall("RegisterReceivePayload()");
  return _rtpReceiver.RegisterReceivePayload(payloadName, payloadType, frequency, channels, rate);
}

int32_t ModuleRtpRtcpImpl::DeRegisterReceivePayload(int8_t payloadType) {
  _trace.ModuleCall("DeRegisterReceivePayload(%d)", payloadType);
  return _rtpReceiver.DeRegisterReceivePayload(payloadType);
}

// Finds the number for a given format. ReceivePayload goes the other way, from a number to its
// format.
int32_t ModuleRtpRtcpImpl::ReceivePayloadType(const char* payloadName, uint32_t frequency,
                                              uint8_t channels, int8_t* payloadType,
                                              uint32_t rate) {
  _trace.ModuleCall("ReceivePayloadType()");
  return _rtpReceiver.ReceivePayloadType(payloadName, frequency, channels, payloadType, rate);
}

int32_t ModuleRtpRtcpImpl::ReceivePayload(int8_t payloadType, char* payloadName,
                                          uint32_t* frequency, uint8_t* channels, uint32_t* rate) {
  _trace.ModuleCall("ReceivePayload()");
  return _rtpReceiver.ReceivePayload(payloadType, payloadName, frequency, channels, rate);
}

int32_t ModuleRtpRtcpImpl::RemotePayload(char* payloadName, int8_t* payloadType,
                                         uint32_t* frequency, uint8_t* channels) {
  _trace.ModuleCall("RemotePayload()");
  return _rtpReceiver.RemotePayload(payloadName, payloadType, frequency, channels);
}

// ---- The remote source ----

// A remote source with our SSRC is a collision (RFC 3550, 8.2). We give way only once, because a
// call that is looped back to itself collides with every SSRC that it chooses.
void ModuleRtpRtcpImpl::SetRemoteSSRC(uint32_t ssrc) {
  // Both RTCP sides learn the new source first, whether or not it collides, since reports have to
  // name the right peer in either case.
  _rtcpSender.SetRemoteSSRC(ssrc);
  _rtcpReceiver.SetRemoteSSRC(ssrc);
  // The flag is set only if the SSRCs are equal, because || stops at the first test otherwise. The
  // exchange reads and sets it in one step, so of two threads that see the collision only one goes
  // on.
  if (ssrc != _rtpSender.SSRC() || _collisionDetected.exchange(true)) return;

  const uint32_t newSSRC = _rtpSender.NewSSRC();
  // An answer of 0 means that no new SSRC was taken, so nothing is announced.
  if (newSSRC == 0) return;
  // The BYE comes before AnnounceSSRC, because it has to say goodbye for the old SSRC. With RTCP
  // off there is no one to tell.
  if (_rtcpSender.Status() != RTCPMethod::kOff) {
    static_cast<void>(_rtcpSender.SendRTCP({.flags = kRtcpFlagBye}));  // The BYE is best effort.
  }
  AnnounceSSRC(newSSRC);
}

uint32_t ModuleRtpRtcpImpl::RemoteTimestamp() const {
  _trace.ModuleCall("RemoteTimestamp()");
  return _rtpReceiver.RemoteTimestamp();
}

uint16_t ModuleRtpRtcpImpl::RemoteSequenceNumber() const {
  _trace.ModuleCall("RemoteSequenceNumber()");
  return _rtpReceiver.RemoteSequenceNumber();
}

int32_t ModuleRtpRtcpImpl::EstimatedRemoteTimeStamp(uint32_t& timestamp) const {
  _trace.ModuleCall("EstimatedRemoteTimeStamp()");
  return _rtpReceiver.EstimatedRemoteTimeStamp(timestamp);
}

uint32_t ModuleRtpRtcpImpl::RemoteSSRC() const {
  _trace.ModuleCall("RemoteSSRC()");
  return _rtpReceiver.RemoteSSRC();
}

uint32_t ModuleRtpRtcpImpl::ForeignPacketsDropped() const {
  return _rtpReceiver.ForeignPacketsDropped();
}

int32_t ModuleRtpRtcpImpl::RemoteCSRCs(uint32_t* csrcs) const {
  _trace.ModuleCall("RemoteCSRCs()");
  // The result is that of the copy from the receiver's list.
  return _rtpReceiver.RemoteCSRCs().CopyTo(csrcs);
}

int32_t ModuleRtpRtcpImpl::SSRCFilter(uint32_t& allowedSSRC) const {
  _trace.ModuleCall("SSRCFilter()");
  return _rtpReceiver.SSRCFilter(allowedSSRC);
}

int32_t ModuleRtpRtcpImpl::SetSSRCFilter(bool enable, uint32_t allowedSSRC) {
  if (enable) {
    _trace.ModuleCall("SetSSRCFilter(enable, 0x%x)", allowedSSRC);
    // The filter is an optional, so any SSRC, even 0, can be the allowed one; no value is reserved
    // for switching it off.
    _rtpReceiver.SetSSRCFilter(allowedSSRC);
  } else {
    _trace.ModuleCall("SetSSRCFilter(disable)");
    // Disabling ignores allowedSSRC and removes the filter.
    _rtpReceiver.SetSSRCFilter(std::nullopt);
  }
  return 0;
}

// ---- Statistics ----

uint32_t ModuleRtpRtcpImpl::BitrateReceivedNow() const { return _rtpReceiver.BitrateNow(); }

int32_t ModuleRtpRtcpImpl::ResetStatisticsRTP() {
  _trace.ModuleCall("ResetStatisticsRTP()");
  _rtpReceiver.ResetStatistics();
  return 0;
}

int32_t ModuleRtpRtcpImpl::StatisticsRTP(uint8_t* fractionLost, uint32_t* cumulativeLost,
                                         uint32_t* extendedMax, uint32_t* jitter,
                                         uint32_t* maxJitter) {
  _trace.ModuleCall("StatisticsRTP()");
  // While RTCP is on, the intervals belong to its reports.
  const auto report = _rtpReceiver.StatisticsRTP(_rtcpSender.Status() == RTCPMethod::kOff);
  // The missing report is only traced here; Unpack turns it into -1 and leaves the outputs alone.
  if (!report) _trace.Warning("StatisticsRTP() no statisitics availble");
  return Unpack(report, fractionLost, cumulativeLost, extendedMax, jitter, maxJitter);
}

int32_t ModuleRtpRtcpImpl::ReportBlockStatistics(uint8_t* fractionLost, uint32_t* cumulativeLost,
                                                 uint32_t* extendedMax, uint32_t* jitter) {
  _trace.ModuleCall("ReportBlockStatistics()");
  // This passes true whatever the RTCP status is, where StatisticsRTP does so only with RTCP off.
  // A caller who just wants to look while RTCP is running should use StatisticsRTP, which leaves
  // the intervals to the reports. The maximum jitter is not offered here, hence the null.
  return Unpack(_rtpReceiver.StatisticsRTP(true), fractionLost, cumulativeLost, extendedMax, jitter,
                nullptr);
}

int32_t ModuleRtpRtcpImpl::ResetReceiveDataCountersRTP() {
  _trace.ModuleCall("ResetReceiveDataCountersRTP()");
  // Only the receiver's counters restart. The sent bytes and packets that DataCountersRTP also
  // gives run on.
  _rtpReceiver.ResetDataCounters();
  return 0;
}

int32_t ModuleRtpRtcpImpl::DataCountersRTP(uint32_t* bytesSent, uint32_t* packetsSent,
                                           uint32_t* bytesReceived,
                                           uint32_t* packetsReceived) const {
  _trace.Stream("DataCountersRTP()");
  // The counters are read one after the other, so while media flows the bytes and packets may be
  // from slightly different moments. Each pointer may be null if its value is not wanted.
  StoreIfWanted(bytesSent, _rtpSender.ByteCount());
  StoreIfWanted(packetsSent, _rtpSender.PacketCount());
  _rtpReceiver.DataCountersRTP(bytesReceived, packetsReceived);
  return 0;
}

}  // namespace kavrel
