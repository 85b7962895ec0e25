#include "rtp_rtcp/video/rtp_receiver_video.h"

#include <vector>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_header.h"
#include "rtp_rtcp/video/video_payload_parser.h"

namespace kavrel {

void RTPReceiverVideo::Init() {
  _h263InverseLogic = false;
  _packetOverhead = kUdpIpv4OverheadBytes;
  ResetRateEstimation();
  ScopedLock lock(*_videoLock);
  _fecReceiver.reset();
  _fecFrameDecoded = false;
}

void RTPReceiverVideo::ChangeUniqueId(int32_t id) {
  _trace.SetId(id);
  ScopedLock lock(*_videoLock);
  if (_fecReceiver) _fecReceiver->ChangeUniqueId(id);
}

void RTPReceiverVideo::ResetRateEstimation() {
  ScopedLock lock(*_videoLock);
  _overUseDetector.Reset();
  _rateWindow.Init();
}

void RTPReceiverVideo::SetPayloadTypeFEC(int8_t payloadType) {
  ScopedLock lock(*_videoLock);
  if (_fecReceiver) {
    _fecReceiver->SetPayloadTypeFEC(payloadType);
  } else {
    _fecReceiver.emplace(_trace.Id(), payloadType);
  }
}

void RTPReceiverVideo::ForgetPayloadType(int8_t payloadType) {
  ScopedLock lock(*_videoLock);
  if (_fecReceiver && _fecReceiver->PayloadTypeFEC() == payloadType) _fecReceiver.reset();
}

void RTPReceiverVideo::RegisterIncomingVideoCallback(RtpVideoObserver* observer) {
  _videoObserver.Set(observer);
}

void RTPReceiverVideo::OnNetworkChanged(uint32_t minBitrateBps, uint32_t maxBitrateBps,
                                        const SendRate& conditions) {
  _videoObserver.Call([&](RtpVideoObserver& observer) {
    observer.OnNetworkChanged(_trace.Id(), minBitrateBps, maxBitrateBps, conditions.fractionLost,
                              conditions.roundTripTimeMs, conditions.bwEstimateKbitMin,
                              conditions.bwEstimateKbitMax);
  });
}

int32_t RTPReceiverVideo::ParseVideoPayload(RTPHeaderInfo& info, std::span<const uint8_t> packet,
                                            RtpVideoType videoType, bool isRED) {
  const std::span<const uint8_t> payload = PayloadOf(info.header, packet);
  {
    ScopedLock lock(*_videoLock);
    const int64_t nowMs = TickCounter::NowMs();
    _rateWindow.Update(static_cast<uint32_t>(payload.size()), nowMs);
    _overUseDetector.OnPacket(info.header.timestamp,
                              static_cast<uint32_t>(packet.size()) + _packetOverhead, nowMs);
  }
  const int32_t result =
      isRED ? ParseRedPacket(info, packet) : ParseAndDeliver(info, payload, videoType);
  ReportLinkUsage();
  return result;
}

void RTPReceiverVideo::ReportLinkUsage() {
  ScopedLock lock(*_videoLock);
  const RateControlInput input{_overUseDetector.Usage(), _rateWindow.BitRate(TickCounter::NowMs()),
                               _overUseDetector.NoiseVariance()};
  RateControlRegion region{};
  {
    ScopedUnlock unlock(*_videoLock);
    region = _owner.OnOverUseStateUpdate(input);
  }
  _overUseDetector.SetRegion(region);
}

// ---- RED and FEC ----

int32_t RTPReceiverVideo::ParseRedPacket(RTPHeaderInfo& info, std::span<const uint8_t> packet) {
  const RTPHeader& header = info.header;
  if (header.timestamp != _core.RemoteTimestamp()) ReleasePreviousFrame();

  std::vector<Packet> released;
  bool isFEC = false;
  {
    ScopedLock lock(*_videoLock);
    if (!_fecReceiver) {
      _trace.Debug("RED: packet %u arrived, but no ULPFEC payload type is registered",
                   header.sequenceNumber);
      return -1;
    }
    if (_fecFrameDecoded) {
      _fecReceiver->AddReceivedFECInfo(header, packet, isFEC);
    } else {
      if (_fecReceiver->AddReceivedFECPacket(header, packet, isFEC) != 0) return -1;
      if (isFEC || header.markerBit) {
        _fecFrameDecoded = _fecReceiver->ProcessReceivedFEC(false, released);
      }
      _fecReceiver->ReleaseExcess(released);
    }
  }
  const int32_t result = DeliverReleased(released);
  if (!isFEC) return result;

  // Delivered empty, so that the jitter buffer does not miss its sequence number.
  info.frameType = kFrameEmpty;
  info.type.Video = {.codec = kRTPVideoFEC};
  const int32_t emptyResult = _core.DeliverPayload(packet.last(0), info);
  return result != 0 ? result : emptyResult;
}

// Whatever goes wrong with that frame is not the fault of the packet in hand.
void RTPReceiverVideo::ReleasePreviousFrame() {
  std::vector<Packet> released;
  {
    ScopedLock lock(*_videoLock);
    // Forced, it releases whatever it holds.
    if (_fecReceiver) static_cast<void>(_fecReceiver->ProcessReceivedFEC(true, released));
    _fecFrameDecoded = false;
  }
  static_cast<void>(DeliverReleased(released));  // Its faults are not this packet's.
}

// A packet that fails is lost, and the others still go out.
int32_t RTPReceiverVideo::DeliverReleased(std::span<const Packet> packets) {
  int32_t result = 0;
  for (const Packet& packet : packets) {
    if (OnRecoveredPacket(packet) < 0) result = -1;
  }
  return result;
}

int32_t RTPReceiverVideo::OnRecoveredPacket(std::span<const uint8_t> packet) {
  RTPHeaderInfo info;
  if (!RtpHeaderParser(packet, _trace).Parse(info)) return -1;
  if (!PaddingFits(info.header, packet.size())) {
    _trace.Debug("RED: released packet %u has more padding than bytes", info.header.sequenceNumber);
    return -1;
  }
  const auto record = _core.FindPayload(static_cast<int8_t>(info.header.payloadType));
  if (!record || IsRedName(record->Name())) {
    _trace.Debug("RED: released packet %u has payload type %u, which is not media",
                 info.header.sequenceNumber, info.header.payloadType);
    return -1;
  }
  return ParseAndDeliver(info, PayloadOf(info.header, packet), record->videoType);
}

// ---- Payload formats ----

int32_t RTPReceiverVideo::ParseAndDeliver(RTPHeaderInfo& info, std::span<const uint8_t> payload,
                                          RtpVideoType videoType) {
  if (payload.empty()) return 0;
  const auto parsed = VideoPayloadParser(_trace.Id(), videoType, payload).Parse();
  if (!parsed) return -1;

  const bool h263 = parsed->header.codec == kRTPVideoH263;
  const bool inverted = h263 && _h263InverseLogic;
  info.frameType = parsed->deltaFrame != inverted ? kVideoFrameDelta : kVideoFrameKey;
  info.type = {.Video = parsed->header};
  if (videoType == RtpVideoType::kGeneric) {
    // Nothing in the payload tells, so a frame starts where the one before is known to have ended.
    info.type.Video.isFirstPacket =
        WrapDiff16(info.header.sequenceNumber, _core.RemoteSequenceNumber()) == 1 &&
        info.header.timestamp != _core.RemoteTimestamp();
  }
  return h263 ? DeliverH263(info, *parsed) : _core.DeliverPayload(parsed->data, info);
}

// With the bits of other packets cleared, a byte that two packets share can be joined by OR.
int32_t RTPReceiverVideo::DeliverH263(const RTPHeaderInfo& info, const VideoPayloadInfo& parsed) {
  PacketBuffer buffer;
  ByteWriter writer(buffer);
  if (parsed.insertStartCode) writer.Zeros(2);
  writer.Bytes(parsed.data);
  if (!writer.Ok()) {
    _trace.Debug("H.263: a payload of %zu bytes, larger than a packet", parsed.data.size());
    return -1;
  }
  writer.Written().front() &= 0xFF >> parsed.startBits;
  writer.Written().back() &= 0xFF << parsed.endBits;
  return _core.DeliverPayload(writer.Written(), info);
}

}  // namespace kavrel
