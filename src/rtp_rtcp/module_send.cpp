// The module's RTP send side.
#include <algorithm>

#include "rtp_rtcp/module_rtp_rtcp_impl.h"

namespace kavrel {
namespace {

// These are sizes without IPv4 or TCP options and without IPv6 extension headers. Plain IPv4 with
// UDP costs 20 + 8 = 28 bytes.
constexpr int kIpv4HeaderBytes = 20;
constexpr int kIpv6HeaderBytes = 40;
constexpr int kUdpHeaderBytes = 8;
constexpr int kTcpHeaderBytes = 20;

constexpr uint16_t kMinKeepaliveIntervalMs = 1000;
constexpr uint16_t kMaxKeepaliveIntervalMs = 60000;

}  // namespace

int32_t ModuleRtpRtcpImpl::InitSender() {
  _trace.ModuleCall("InitSender()");
  _collisionDetected = false;
  _rtpSender.Init(_rtpReceiver.RemoteSSRC());
  _rtcpSender.Init();
  // The receiver goes on hearing that source and will not announce it again.
  _rtcpSender.SetRemoteSSRC(_rtpReceiver.RemoteSSRC());
  // Read only after the RTP sender's Init, so that the RTCP side takes over the SSRC which that
  // call left in place.
  AnnounceSSRC(_rtpSender.SSRC());
  return 0;
}

// The RTCP sender and receiver are each told our SSRC. After a call that may change the RTP
// sender's SSRC this must run, or RTCP goes on under the old one.
void ModuleRtpRtcpImpl::AnnounceSSRC(uint32_t ssrc) {
  _rtcpReceiver.SetSSRC(ssrc);
  _rtcpSender.SetSSRC(ssrc);
}

int32_t ModuleRtpRtcpImpl::RegisterSendTransport(Transport* transport) {
  _trace.ModuleCall("RegisterSendTransport(0x%x)", Address(transport));
  _rtpSender.RegisterSendTransport(transport);
  _rtcpSender.RegisterSendTransport(transport);
  return 0;
}

int32_t ModuleRtpRtcpImpl::RegisterSendPayload(const char* payloadName, int8_t payloadType,
                                               uint32_t frequency, uint8_t channels,
                                               uint32_t rate) {
  // A null name must not reach %s, and the precision cuts a long name to 32 characters in the
  // trace. The RTP sender still gets the pointer as it came.
  _trace.ModuleCall("RegisterSendPayload(payloadName:%.32s payloadType:%d frequency:%u)",
                    payloadName ? payloadName : "", payloadType, frequency);
  return _rtpSender.RegisterPayload(payloadName, payloadType, frequency, channels, rate);
}

int32_t ModuleRtpRtcpImpl::DeRegisterSendPayload(int8_t payloadType) {
  _trace.ModuleCall("DeRegisterSendPayload(%d)", payloadType);
  return _rtpSender.DeRegisterSendPayload(payloadType);
}

int8_t ModuleRtpRtcpImpl::SendPayloadType() const { return _rtpSender.SendPayloadType(); }

// ---- Sending ----

int32_t ModuleRtpRtcpImpl::SetSendingStatus(bool sending) {
  // Checked before any state changes, so a refused stop leaves both senders as they were. Starting
  // is not held back by the keepalive.
  if (!sending && _rtpSender.KeepaliveOn()) {
    return _trace.Fail(kTraceWarning,
                       "Can't SetSendingStatus(stopped) when RTP Keepalive is active");
  }
  _trace.ModuleCall("SetSendingStatus(%s)", sending ? "sending" : "stopped");
  // The RTCP sender's flag decides whether there is anything to do. Repeating the present status
  // returns 0 and leaves the senders, the collision flag and the SSRC alone.
  if (_rtcpSender.Sending() == sending) return 0;

  // The BYE goes first, while it can still name the old SSRC.
  const int32_t result = _rtcpSender.SetSendingStatus(sending);
  _collisionDetected = false;
  // Done whatever the RTCP sender answered: its result is returned but does not stop the RTP side
  // from switching. The SSRC is read after this call, which may have replaced it.
  _rtpSender.SetSendingStatus(sending);
  AnnounceSSRC(_rtpSender.SSRC());
  return result;
}

bool ModuleRtpRtcpImpl::Sending() const {
  _trace.ModuleCall("Sending()");
  return _rtcpSender.Sending();
}

int32_t ModuleRtpRtcpImpl::SetSendingMediaStatus(bool sending) {
  _trace.ModuleCall("SetSendingMediaStatus(%s)", sending ? "sending" : "stopped");
  _rtpSender.SetSendingMediaStatus(sending);
  return 0;
}

bool ModuleRtpRtcpImpl::SendingMedia() const {
  _trace.ModuleCall("Sending()");
  // With children, one that sends media is enough for true, and this module's own flag, which
  // SetSendingMediaStatus sets, is not consulted.
  bool any = false;
  const bool hasChildren =
      ForEachChild([&](auto& child) { any |= child._rtpSender.SendingMedia(); });
  return hasChildren ? any : _rtpSender.SendingMedia();
}

int32_t ModuleRtpRtcpImpl::SendOutgoingData(FrameType frameType, int8_t payloadType,
                                            uint32_t timeStamp, const uint8_t* payloadData,
                                            uint32_t payloadSize,
                                            const FragmentationInfo* fragmentation,
                                            const RTPVideoCodecHeader* videoHeader) {
  _trace.Stream("SendOutgoingData(frameType:%d payloadType:%d timeStamp:%u payloadSize:%u)",
                frameType, payloadType, timeStamp, payloadSize);
  // Runs once, on this module, before the frame is handed on. The argument is true only for a key
  // video frame.
  SendReportIfDue(frameType == kVideoFrameKey);

  const OutgoingFrame frame{frameType,     payloadType,
                            timeStamp,     AsBytes(payloadData, payloadSize),
                            fragmentation, videoHeader};
  return ApplyToChildrenOrSelf(
      [&](auto& module) { return module._rtpSender.SendOutgoingData(frame); });
}

// ---- Packet size ----

int32_t ModuleRtpRtcpImpl::SetMaxTransferUnit(uint16_t mtu) {
  _trace.ModuleCall("SetMaxTransferUnit(%u)", mtu);
  if (mtu > kMaxPacketBytes) {
    return _trace.Fail(kTraceWarning, "Invalid in argument to SetMaxTransferUnit(%u)", mtu);
  }
  // The RTP sender's limit leaves out the overhead bytes: an MTU of 1500 with an overhead of 28
  // gives 1472.
  return _rtpSender.SetMaxPayloadLength(mtu - _packetOverhead);
}

int32_t ModuleRtpRtcpImpl::SetTransportOverhead(bool tcp, bool ipv6,
                                                uint8_t authenticationOverhead) {
  _trace.ModuleCall("SetTransportOverhead(TCP:%d, IPV6:%d authenticationOverhead:%u)", tcp, ipv6,
                    authenticationOverhead);
  // IPv6 with TCP and 10 bytes of authentication gives 40 + 20 + 10 = 70. The largest possible sum
  // is 315, so the cast loses nothing.
  const auto overhead =
      static_cast<uint16_t>((ipv6 ? kIpv6HeaderBytes : kIpv4HeaderBytes) +
                            (tcp ? kTcpHeaderBytes : kUdpHeaderBytes) + authenticationOverhead);
  // Signed, as the overhead may also shrink. Going from 28 to 48 bytes lowers a limit of 1472 to
  // 1452, and going back restores it, so the size of the whole packet stays the same.
  const int growth = overhead - _packetOverhead;
  if (growth == 0) return 0;
  if (_rtpSender.SetMaxPayloadLength(_rtpSender.MaxPayloadLength() - growth) != 0) return -1;
  // Stored only once the sender has accepted the new limit. After a failure the old value must
  // stay, because the next growth is measured from it.
  _packetOverhead = overhead;
  _rtpReceiver.Video().SetPacketOverhead(overhead);
  return 0;
}

uint16_t ModuleRtpRtcpImpl::MaxPayloadLength() const {
  _trace.ModuleCall("MaxPayloadLength()");
  return _rtpSender.MaxPayloadLength();
}

uint16_t ModuleRtpRtcpImpl::MaxDataPayloadLength() const {
  _trace.ModuleCall("MaxDataPayloadLength()");
  // The lowest limit wins. Each child is asked through its own MaxDataPayloadLength, so the
  // children below it count too.
  uint16_t smallest = std::min(kDefaultMaxRtpPacketBytes, _rtpSender.MaxDataPayloadLength());
  ForEachChild([&](auto& child) { smallest = std::min(smallest, child.MaxDataPayloadLength()); });
  return smallest;
}

// ---- Keepalive ----

int32_t ModuleRtpRtcpImpl::SetRTPKeepaliveStatus(bool enable, int8_t unknownPayloadType,
                                                 uint16_t deltaTransmitTimeMs) {
  // Disabling ignores the other two arguments, so they are not checked here.
  if (!enable) {
    _trace.ModuleCall("SetRTPKeepaliveStatus(disable)");
    _rtpSender.DisableKeepalive();
    return 0;
  }
  _trace.ModuleCall("SetRTPKeepaliveStatus(enable, payloadType:%d deltaTransmitTimeMS:%u)",
                    unknownPayloadType, deltaTransmitTimeMs);
  if (deltaTransmitTimeMs < kMinKeepaliveIntervalMs ||
      deltaTransmitTimeMs > kMaxKeepaliveIntervalMs) {
    return _trace.Fail("\tinvalid deltaTransmitTimeSeconds (%d)", deltaTransmitTimeMs);
  }
  // An int8_t ends at 127, so refusing negative values leaves 0 to 127, the range of RTP's
  // seven-bit payload type field.
  if (unknownPayloadType < 0) {
    return _trace.Fail("\tinvalid unknownPayloadType (%d)", unknownPayloadType);
  }
  return _rtpSender.EnableRTPKeepalive(unknownPayloadType, deltaTransmitTimeMs);
}

int32_t ModuleRtpRtcpImpl::RTPKeepaliveStatus(bool* enable, int8_t* unknownPayloadType,
                                              uint16_t* deltaTransmitTimeMs) const {
  _trace.ModuleCall("RTPKeepaliveStatus()");
  _rtpSender.RTPKeepaliveStatus(enable, unknownPayloadType, deltaTransmitTimeMs);
  return 0;
}

bool ModuleRtpRtcpImpl::RTPKeepalive() const {
  _trace.Stream("RTPKeepalive()");
  return _rtpSender.KeepaliveOn();
}

// ---- Header fields ----

uint32_t ModuleRtpRtcpImpl::StartTimestamp() const {
  _trace.ModuleCall("StartTimestamp()");
  return _rtpSender.StartTimestamp();
}

int32_t ModuleRtpRtcpImpl::SetStartTimestamp(uint32_t timestamp) {
  _trace.ModuleCall("SetStartTimestamp(%u)", timestamp);
  _rtpSender.SetStartTimestamp(timestamp, true);
  return 0;
}

uint16_t ModuleRtpRtcpImpl::SequenceNumber() const {
  _trace.ModuleCall("SequenceNumber()");
  return _rtpSender.SequenceNumber();
}

int32_t ModuleRtpRtcpImpl::SetSequenceNumber(uint16_t sequenceNumber) {
  _trace.ModuleCall("SetSequenceNumber(%d)", sequenceNumber);
  _rtpSender.SetSequenceNumber(sequenceNumber);
  return 0;
}

uint32_t ModuleRtpRtcpImpl::SSRC() const {
  _trace.ModuleCall("SSRC()");
  return _rtpSender.SSRC();
}

int32_t ModuleRtpRtcpImpl::SetSSRC(uint32_t ssrc) {
  _trace.ModuleCall("SetSSRC(%u)", ssrc);
  _rtpSender.SetSSRC(ssrc);
  AnnounceSSRC(ssrc);
  return 0;
}

int32_t ModuleRtpRtcpImpl::CSRCs(uint32_t* csrcs) const {
  _trace.ModuleCall("CSRCs()");
  return _rtpSender.CSRCs().CopyTo(csrcs);
}

int32_t ModuleRtpRtcpImpl::SetCSRCs(const uint32_t* csrcs, uint8_t count) {
  _trace.ModuleCall("SetCSRCs(arrLength:%d)", count);
  // An empty list may come with a null pointer. A count above zero needs the array, because the
  // loop and the CsrcList below read it.
  if (count > kMaxCsrcs || (count > 0 && !csrcs)) {
    return _trace.Fail("%s invalid argument", "kavrel::RTCPSender::SetCSRCs");
  }
  // The list was checked above, so no child refuses it.
  if (ForEachChild([&](auto& child) { static_cast<void>(child.SetCSRCs(csrcs, count)); })) return 0;

  for (int i = 0; i < count; ++i) _trace.ModuleCall("\tidx:%d CSRC:%u", i, csrcs[i]);
  // Reached only without children; otherwise the list went to them and this module's own senders
  // kept theirs. Both senders get the same list, so RTP and RTCP agree on the contributors.
  const CsrcList list({csrcs, count});
  _rtcpSender.SetCSRCs(list);
  _rtpSender.SetCSRCs(list);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetCSRCStatus(bool include) {
  _rtcpSender.SetCSRCStatus(include);
  _rtpSender.SetCSRCStatus(include);
  return 0;
}

// ---- Counters ----

uint32_t ModuleRtpRtcpImpl::BitrateSent() const {
  // With children the result is the highest of their rates and not the sum: 300 and 500 give 500.
  // The own sender's rate counts only when there are none.
  uint32_t highest = 0;
  const bool hasChildren =
      ForEachChild([&](auto& child) { highest = std::max(highest, child.BitrateSent()); });
  return hasChildren ? highest : _rtpSender.SendBitrate();
}

uint32_t ModuleRtpRtcpImpl::PacketCountSent() const {
  _trace.ModuleCall("PacketCountSent()");
  return _rtpSender.PacketCount();
}

uint32_t ModuleRtpRtcpImpl::ByteCountSent() const {
  _trace.ModuleCall("ByteCountSent()");
  return _rtpSender.ByteCount();
}

int32_t ModuleRtpRtcpImpl::ResetSendDataCountersRTP() {
  _trace.ModuleCall("ResetSendDataCountersRTP()");
  _rtpSender.ResetDataCounters();
  return 0;
}

}  // namespace kavrel
