/*
 * Takes RTP and RTCP packets from the socket or the application's transport, notes what the
 * speaker was playing as they arrived, and passes them on to PacketPath. Payloads come in through
 * OnReceivedPayloadData(), which feeds the jitter buffer while the channel plays and otherwise
 * just counts them. A payload that the ACM accepts also updates the delay estimate, from its
 * header and the noted playout timestamp. API threads read that estimate under _delayLock, while
 * the timestamps and the counter are atomics.
 */
#include "engine/channel/receive_path.h"

#include "engine/channel/packet_path.h"
#include "engine/codec_names.h"

namespace kavrel::engine {
namespace {

// G.722 samples at 16 kHz but counts time at 8 kHz (RFC 3551, 4.5.2).
constexpr int32_t kG722ClockHz = 8000;

// Packets from the application's transport bring no sender address, so this one goes with them,
// with port 0. In this class it reaches only the trace.
constexpr const char* kInjectedFromIp = "127.0.0.1";

// Borrows the bytes without copying them, so the buffer must outlive the span.
std::span<const uint8_t> AsPacket(const int8_t* data, int32_t length) {
  return {reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length)};
}

}  // namespace

void ReceivePath::ReceivedRTPPacket(const void* data, int length) {
  _trace.Stream("Channel::ReceivedRTPPacket()");
  IncomingRTPPacket(static_cast<const int8_t*>(data), length, kInjectedFromIp, 0);
}

void ReceivePath::ReceivedRTCPPacket(const void* data, int length) {
  _trace.Stream("Channel::ReceivedRTCPPacket()");
  IncomingRTCPPacket(static_cast<const int8_t*>(data), length, kInjectedFromIp, 0);
}

void ReceivePath::IncomingRTPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                                    uint16_t fromPort) {
  _trace.Stream("Channel::IncomingRTPPacket(rtpPacketLength=%d, fromIP=%s, fromPort=%u)", length,
                fromIP, fromPort);
  // Noted before the packet is passed on, so that UpdatePacketDelay() can set this arrival against
  // what was playing. If the position cannot be read, the previous one stays.
  if (const auto playing = GetPlayoutTimeStamp()) _rtpPlayoutTimestamp = *playing;
  _packets.ReceiveRtp(AsPacket(packet, length));
}

void ReceivePath::IncomingRTCPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                                     uint16_t fromPort) {
  _trace.Stream("Channel::IncomingRTCPPacket(rtcpPacketLength=%d, fromIP=%s, fromPort=%u)", length,
                fromIP, fromPort);
  // Kept apart from the RTP one because RtpReports hands it out beside the remote sender report.
  if (const auto playing = GetPlayoutTimeStamp()) _rtcpPlayoutTimestamp = *playing;
  _packets.ReceiveRtcp(AsPacket(packet, length));
}

int32_t ReceivePath::OnReceivedPayloadData(const uint8_t* payloadData, uint16_t payloadSize,
                                           const RTPHeaderInfo* rtpHeader) {
  _trace.Stream("Channel::OnReceivedPayloadData(payloadSize=%d, payloadType=%u, audioChannel=%u)",
                payloadSize, rtpHeader->header.payloadType, rtpHeader->type.Audio.channel);
  // Left in the jitter buffer, these would make playout start late.
  if (!_state.playing) {
    _trace.Stream("received packet is discarded since playing is not activated");
    ++_discardedPackets;
    // Not an error to the caller: dropping is the normal course while playout is off.
    return 0;
  }
  if (_acm.IncomingPacket(payloadData, payloadSize, *rtpHeader) != 0) {
    _statistics.Warn(ORV_AUDIO_CODING_MODULE_ERROR,
                     "Channel::OnReceivedPayloadData() unable to push data to the ACM");
    return -1;
  }
  // A discarded or refused payload never gets here, so it leaves the estimate alone.
  UpdatePacketDelay(rtpHeader->header);
  return 0;
}

void ReceivePath::UpdatePacketDelay(const RTPHeader& header) {
  _trace.Stream("Channel::UpdatePacketDelay(timestamp=%u, sequenceNumber=%u)", header.timestamp,
                header.sequenceNumber);
  // Worked out before the lock is taken, so that the codec query does not hold up
  // GetDelayEstimate().
  const int32_t clockHz = RtpClockHz(_acm.ReceiveFrequency());
  const ScopedLock lock(*_delayLock);
  if (!_delay.Update(header.timestamp, header.sequenceNumber, _rtpPlayoutTimestamp, clockHz)) {
    _trace.Warning("Channel::UpdatePacketDelay() invalid sample rate");
  }
}

int ReceivePath::GetDelayEstimate(int& delayMs) const {
  TraceEntry("GetDelayEstimate");
  const ScopedLock lock(*_delayLock);
  delayMs = _delay.DelayMs();
  return 0;
}

int ReceivePath::GetPlayoutTimestamp(uint32_t& timestamp) const {
  TraceEntry("GetPlayoutTimestamp");
  const auto playing = GetPlayoutTimeStamp();
  if (!playing) {
    return _statistics.Fail(ORV_PLAYOUT_TIMESTAMP_ERROR,
                            "GetPlayoutTimestamp() failed to retrieve timestamp");
  }
  timestamp = *playing;
  _trace.StateInfo("GetPlayoutTimestamp() => timestamp=%u", timestamp);
  return 0;
}

// Only a receive codec known to be G.722 gets the fixed clock: 16000 in gives 8000 out. With
// another codec, or none to be had, audioHz comes back unchanged.
int32_t ReceivePath::RtpClockHz(int32_t audioHz) const {
  CodecInst codec;
  return _acm.ReceiveCodec(codec) == 0 && IsNamed(codec, "G722") ? kG722ClockHz : audioHz;
}

std::optional<uint32_t> ReceivePath::GetPlayoutTimeStamp() const {
  uint32_t timestamp = 0;
  if (_acm.PlayoutTimestamp(timestamp) != 0) {
    _trace.Warning("Channel::GetPlayoutTimeStamp() failed to read playout timestamp from the ACM");
    return std::nullopt;
  }
  uint16_t deviceDelayMs = 0;
  if (_audioDevice.PlayoutDelay(&deviceDelayMs) != 0) {
    _trace.Warning("Channel::GetPlayoutTimeStamp() failed to read playout delay from the ADM");
    return std::nullopt;
  }
  // The ACM's timestamp is ahead of the speaker by the device delay, here turned into RTP ticks.
  // For G.722 that is 8 ticks per ms, so a delay of 100 ms takes off 800. The unsigned subtraction
  // wraps below zero, as RTP timestamps do.
  timestamp -= deviceDelayMs * (RtpClockHz(_acm.PlayoutFrequency()) / 1000);
  _trace.Stream("Channel::GetPlayoutTimeStamp() => playoutTimestamp = %u", timestamp);
  return timestamp;
}

}  // namespace kavrel::engine
