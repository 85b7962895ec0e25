#include "rtp_rtcp/rtp/rtp_sender.h"

#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_clock.h"
#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

constexpr int kSmallestPacketLimitBytes = 100;

// A packet is not resent again until its last resend has had time to arrive and be missed.
constexpr uint32_t kResendMarginMs = 5;

bool IsKnownAudioClockRate(uint32_t rateHz) {
  return rateHz == 8000 || rateHz == 12000 || rateHz == 16000 || rateHz == 24000 || rateHz == 32000;
}

}  // namespace

RTPSender::RTPSender(int32_t id, bool audio)
    : _trace(kTraceRtpRtcp, id),
      _audio(audio ? std::make_unique<RTPSenderAudio>(id, *this) : nullptr),
      _video(audio ? nullptr : std::make_unique<RTPSenderVideo>(id, *this)),
      _ssrc(_ssrcDatabase->CreateSSRC()) {
  _trace.Memory("%s created", "kavrel::RTPSender::RTPSender");
}

RTPSender::~RTPSender() {
  if (_remoteSSRC != 0) _ssrcDatabase->ReturnSSRC(_remoteSSRC);
  _ssrcDatabase->ReturnSSRC(_ssrc);
  _trace.Memory("%s deleted", "kavrel::RTPSender::~RTPSender");
}

void RTPSender::Init(uint32_t remoteSSRC) {
  ScopedLock lock(*_sendLock);
  _ssrcForced = false;
  _startTimestampForced = false;
  if (remoteSSRC != 0) {
    if (remoteSSRC == _ssrc) _ssrc = _ssrcDatabase->CreateSSRC();
    _remoteSSRC = remoteSSRC;
    _ssrcDatabase->RegisterSSRC(remoteSSRC);
  }
  _sequenceNumber = Random15();
  ResetDataCounters();
  DisableKeepalive();
  _keepalive.payloadType = kNoPayloadType;
  _payloads.clear();
  _payloadType = kNoPayloadType;
  _csrcs.ZeroValues();
  _resendBudget = {};
  _history.Disable();
  _rate.Init();
  if (_audio) _audio->Init();
  if (_video) _video->Init();
}

void RTPSender::ChangeUniqueId(int32_t id) {
  _trace.SetId(id);
  if (_audio) _audio->ChangeUniqueId(id);
  if (_video) _video->ChangeUniqueId(id);
}

void RTPSender::RegisterSendTransport(Transport* transport) { _transport.Set(transport); }

// ---- Payload types ----

int32_t RTPSender::RegisterPayload(const char* payloadName, int8_t payloadType, uint32_t frequency,
                                   uint8_t channels, uint32_t rate) {
  constexpr const char* kFunction = "kavrel::RTPSender::RegisterPayload";
  if (!payloadName) return _trace.Fail("%s invalid argument", kFunction);
  const std::string_view name = PayloadName(payloadName);

  ScopedLock lock(*_sendLock);
  if (payloadType == _keepalive.payloadType) {
    return _trace.Fail(kTraceWarning, "%s invalid state", kFunction);
  }
  const auto found = _payloads.find(payloadType);
  if (found == _payloads.end()) return AddPayload(name, payloadType, frequency, channels, rate);

  PayloadRecord& record = found->second;
  if (!record.HasName(name)) return -1;
  if (_video) return 0;
  if (!record.MatchesAudio(frequency, rate)) return -1;
  record.rate = rate;
  // Comfort noise may have moved to another type since this one was first registered.
  return _audio->RegisterPayload(payloadType, record) ? 0 : -1;
}

int32_t RTPSender::AddPayload(std::string_view name, int8_t payloadType, uint32_t frequency,
                              uint8_t channels, uint32_t rate) {
  const std::optional<PayloadRecord> record =
      _audio ? PayloadRecord::Audio(name, frequency, channels, rate)
             : PayloadRecord::Video(name, rate);
  // FEC is sent by SetGenericFECStatus and not as a payload of its own.
  if (!record || record->videoType == RtpVideoType::kUlpFec) return -1;
  if (_audio && !_audio->RegisterPayload(payloadType, *record)) return -1;
  // Events are made by the packetiser: no frame may be sent under their type.
  if (!IsTelephoneEventName(name)) _payloads.emplace(payloadType, *record);
  return 0;
}

int32_t RTPSender::DeRegisterSendPayload(int8_t payloadType) {
  ScopedLock lock(*_sendLock);
  if (_payloads.erase(payloadType) == 0) return -1;
  if (_payloadType == payloadType) _payloadType = kNoPayloadType;
  if (_audio) _audio->ForgetPayloadType(payloadType);
  return 0;
}

int8_t RTPSender::SendPayloadType() const {
  ScopedLock lock(*_sendLock);
  return _payloadType;
}

int32_t RTPSender::SelectPayloadType(const OutgoingFrame& frame) {
  if (frame.payloadType < 0) return _trace.Fail("\tinvalid payloadType (%d)", frame.payloadType);
  if (_audio && _audio->IsRedPayloadType(frame.payloadType)) {
    // RED has no clock of its own: it runs on that of its primary encoding.
    const int8_t primaryType = PrimaryPayloadType(frame);
    // An unregistered primary leaves the clock as it was.
    if (primaryType != frame.payloadType) static_cast<void>(SwitchToPayloadType(primaryType));
    return 0;
  }
  if (SwitchToPayloadType(frame.payloadType)) return 0;
  return _trace.Fail("\tpayloadType:%d not registered", frame.payloadType);
}

bool RTPSender::SwitchToPayloadType(int8_t payloadType) {
  if (payloadType == _payloadType) return true;
  const auto found = _payloads.find(payloadType);
  if (found == _payloads.end()) return false;
  const PayloadRecord& record = found->second;
  _payloadType = payloadType;
  if (_audio) FollowAudioClock(record);
  if (_video) _video->SetCodec(record.videoType, record.maxBitrate);
  return true;
}

void RTPSender::FollowAudioClock(const PayloadRecord& record) {
  // Comfort noise continues on the clock of the speech around it.
  if (IsComfortNoiseName(record.Name())) return;
  const uint32_t rateHz = record.HasName("G722") ? kG722ClockRateHz : record.frequency;
  if (rateHz == _audio->ClockRate()) return;
  _audio->SetClockRate(rateHz);
  SetStartTimestamp(RtpClock::CurrentRTP(rateHz), false);
}

uint32_t RTPSender::ClockRate() const { return _audio ? _audio->ClockRate() : kVideoClockRateHz; }

// ---- Packet size ----

int32_t RTPSender::SetMaxPayloadLength(int maxPayloadLength) {
  if (maxPayloadLength < kSmallestPacketLimitBytes || maxPayloadLength > int{kMaxPacketBytes}) {
    return _trace.Fail("%s invalid argument", "kavrel::RTPSender::SetMaxPayloadLength");
  }
  ScopedLock lock(*_sendLock);
  _maxPayloadLength = static_cast<uint16_t>(maxPayloadLength);
  _trace.DebugInfo("SetMaxPayloadLength to %d.", maxPayloadLength);
  return 0;
}

uint16_t RTPSender::MaxPayloadLength() const {
  ScopedLock lock(*_sendLock);
  return _maxPayloadLength;
}

uint16_t RTPSender::MaxDataPayloadLength() const {
  const int fecOverhead = _video ? _video->FecOverhead() : 0;
  return SaturateTo<uint16_t>(MaxPayloadLength() - HeaderLength() - fecOverhead);
}

uint16_t RTPSender::HeaderLength() const {
  ScopedLock lock(*_sendLock);
  const size_t csrcCount = _csrcsInHeader ? _csrcs.size() : 0;
  return static_cast<uint16_t>(kRtpFixedHeaderBytes + kCsrcBytes * csrcCount);
}

// ---- Sending ----

void RTPSender::SetSendingStatus(bool sending) {
  ScopedLock lock(*_sendLock);
  if (sending) {
    const uint32_t rateHz = ClockRate();
    if (_video || IsKnownAudioClockRate(rateHz)) {
      SetStartTimestamp(RtpClock::CurrentRTP(rateHz), false);
    }
  } else if (!_ssrcForced) {
    _ssrcDatabase->ReturnSSRC(_ssrc);
    _ssrc = _ssrcDatabase->CreateSSRC();
    if (!_sequenceNumberForced) _sequenceNumber = Random15();
  }
}

void RTPSender::SetSendingMediaStatus(bool sending) {
  ScopedLock lock(*_sendLock);
  _mediaOn = sending;
}

bool RTPSender::SendingMedia() const {
  ScopedLock lock(*_sendLock);
  return _mediaOn;
}

int32_t RTPSender::SendOutgoingData(const OutgoingFrame& frame) {
  {
    ScopedLock lock(*_sendLock);
    if (!_mediaOn) return 0;
    if (SelectPayloadType(frame) != 0) {
      return _trace.Fail("%s invalid argument failed to find payloadType:%d",
                         "kavrel::RTPSender::SendOutgoingData", frame.payloadType);
    }
    if (_keepalive.on) _keepalive.lastSentMs = RtpClock::TickMs();
  }
  return _audio ? _audio->SendAudioFrame(frame) : _video->SendVideoFrame(frame);
}

void RTPSender::WriteHeader(ByteWriter& writer, int8_t payloadType, bool markerBit,
                            std::optional<uint32_t> captureTimestamp) {
  ScopedLock lock(*_sendLock);
  _lastTimestamp = captureTimestamp ? _startTimestamp + *captureTimestamp : _lastTimestamp + 1;
  RTPHeader header{.markerBit = markerBit,
                   .payloadType = static_cast<uint8_t>(payloadType),
                   .sequenceNumber = _sequenceNumber++,
                   .timestamp = _lastTimestamp,
                   .ssrc = _ssrc};
  if (_csrcsInHeader) header.numCSRCs = static_cast<uint8_t>(_csrcs.CopyTo(header.arrOfCSRCs));
  WriteRtpHeader(writer, header);
}

int32_t RTPSender::TransmitPacket(std::span<const uint8_t> packet, size_t headerLength) {
  if (packet.size() > MaxPayloadLength()) return -1;
  if (packet.size() > headerLength) _history.Store(packet);
  const int sent = SendAndCount(packet);
  if (sent < 0) return -1;

  ScopedLock lock(*_sendLock);
  _payloadBytesSent += SaturateTo<uint32_t>(sent - static_cast<int>(headerLength));
  return 0;
}

int RTPSender::SendAndCount(std::span<const uint8_t> packet) {
  const int sent = _transport.CallOr(-1, [&](Transport& transport) {
    return transport.SendPacket(_trace.Id(), packet.data(), static_cast<int>(packet.size()));
  });
  if (sent <= 0) return -1;

  ScopedLock lock(*_sendLock);
  _rate.Update(sent);
  ++_packetsSent;
  return sent;
}

// ---- Header fields ----

void RTPSender::SetStartTimestamp(uint32_t timestamp, bool force) {
  ScopedLock lock(*_sendLock);
  if (force || !_startTimestampForced) _startTimestamp = timestamp;
  _startTimestampForced |= force;
}

uint32_t RTPSender::StartTimestamp() const {
  ScopedLock lock(*_sendLock);
  return _startTimestamp;
}

uint32_t RTPSender::Timestamp() const {
  ScopedLock lock(*_sendLock);
  return _lastTimestamp;
}

void RTPSender::SetSequenceNumber(uint16_t sequenceNumber) {
  ScopedLock lock(*_sendLock);
  _sequenceNumber = sequenceNumber;
  _sequenceNumberForced = true;
}

uint16_t RTPSender::SequenceNumber() const {
  ScopedLock lock(*_sendLock);
  return _sequenceNumber;
}

uint16_t RTPSender::NextSequenceNumber() {
  ScopedLock lock(*_sendLock);
  return _sequenceNumber++;
}

void RTPSender::SetSSRC(uint32_t ssrc) {
  ScopedLock lock(*_sendLock);
  if (_ssrcForced && _ssrc == ssrc) return;
  _ssrcForced = true;
  _ssrcDatabase->ReturnSSRC(_ssrc);
  _ssrcDatabase->RegisterSSRC(ssrc);
  _ssrc = ssrc;
  if (!_sequenceNumberForced) _sequenceNumber = Random15();
}

uint32_t RTPSender::SSRC() const {
  ScopedLock lock(*_sendLock);
  return _ssrc;
}

uint32_t RTPSender::NewSSRC() {
  ScopedLock lock(*_sendLock);
  if (_ssrcForced) return 0;
  // The old one stays marked as in use: the other side has it now.
  _ssrc = _ssrcDatabase->CreateSSRC();
  return _ssrc;
}

void RTPSender::SetCSRCStatus(bool include) {
  ScopedLock lock(*_sendLock);
  _csrcsInHeader = include;
}

void RTPSender::SetCSRCs(const CsrcList& csrcs) {
  ScopedLock lock(*_sendLock);
  _csrcs = csrcs;
}

CsrcList RTPSender::CSRCs() const {
  ScopedLock lock(*_sendLock);
  return _csrcs;
}

// ---- Rates and counters ----

void RTPSender::SetTargetBitrate(uint32_t bitsPerSecond) {
  ScopedLock lock(*_sendLock);
  _targetBitrateKbps = SaturateTo<uint16_t>(bitsPerSecond / 1000);
}

uint16_t RTPSender::TargetBitrateKbps() const {
  ScopedLock lock(*_sendLock);
  return _targetBitrateKbps;
}

void RTPSender::UpdateBitrate() {
  ScopedLock lock(*_sendLock);
  _rate.Process(RtpClock::TickMs());
}

uint32_t RTPSender::SendBitrate() const {
  ScopedLock lock(*_sendLock);
  return _rate.CurrentBitrate(RtpClock::TickMs());
}

uint32_t RTPSender::PacketRate() const {
  ScopedLock lock(*_sendLock);
  return _rate.PacketRate();
}

uint32_t RTPSender::PacketCount() const {
  ScopedLock lock(*_sendLock);
  return _packetsSent;
}

uint32_t RTPSender::ByteCount() const {
  ScopedLock lock(*_sendLock);
  return _payloadBytesSent;
}

void RTPSender::ResetDataCounters() {
  ScopedLock lock(*_sendLock);
  _packetsSent = 0;
  _payloadBytesSent = 0;
}

// ---- Retransmission ----

int32_t RTPSender::SetStorePacketsStatus(bool enable, uint16_t numberToStore) {
  if (enable) return _history.Enable(numberToStore) ? 0 : -1;
  _history.Disable();
  return 0;
}

void RTPSender::OnReceivedNACK(std::span<const uint16_t> sequenceNumbers, uint16_t avgRTT) {
  ScopedLock lock(*_sendLock);
  const uint32_t nowMs = RtpClock::TickMs();
  const uint16_t targetKbps = _targetBitrateKbps;
  if (!_resendBudget.NackResendAllowed(nowMs, targetKbps)) {
    _trace.Stream("NACK bitrate reached. Skipp sending NACK response. Target %d", targetKbps);
    return;
  }

  // One request is answered with little more than the path carries in a round trip.
  const bool limited = targetKbps != 0 && avgRTT != 0;
  const uint32_t limitBytes = uint32_t{avgRTT} * targetKbps / 8;
  uint32_t resentBytes = 0;
  for (const uint16_t sequenceNumber : sequenceNumbers) {
    ScopedUnlock unlock(*_sendLock);
    const int sent = ResendPacket(sequenceNumber, avgRTT + kResendMarginMs);
    if (sent < 0) {
      _trace.Warning("Failed resending RTP packet %d, Discard rest of NACK RTP packets",
                     sequenceNumber);
      break;
    }
    resentBytes += sent;
    if (limited && resentBytes > limitBytes) break;
  }
  _resendBudget.RecordNackResend(resentBytes, nowMs);
}

int RTPSender::ResendPacket(uint16_t sequenceNumber, uint32_t minResendIntervalMs) {
  const std::optional<StoredPacket> packet = _history.Find(sequenceNumber);
  if (!packet) return -1;
  if (packet->resentAtMs != 0 && RtpClock::TickMs() - packet->resentAtMs < minResendIntervalMs) {
    _trace.Stream("Skipping to resend RTP packet %d because it was just resent", sequenceNumber);
    return 0;
  }
  if (packet->length > MaxPayloadLength()) return -1;
  const int sent = SendAndCount(packet->Bytes());
  return sent > 0 && _history.MarkResent(sequenceNumber, RtpClock::TickMs()) ? sent : -1;
}

// ---- Keepalive ----

int32_t RTPSender::EnableRTPKeepalive(int8_t payloadType, uint16_t intervalMs) {
  ScopedLock lock(*_sendLock);
  if (_payloads.contains(payloadType)) {
    return _trace.Fail("%s invalid argument", "kavrel::RTPSender::EnableRTPKeepalive");
  }
  _keepalive = {true, payloadType, intervalMs, RtpClock::TickMs()};
  return 0;
}

void RTPSender::DisableKeepalive() {
  ScopedLock lock(*_sendLock);
  _keepalive.on = false;
}

bool RTPSender::KeepaliveOn() const {
  ScopedLock lock(*_sendLock);
  return _keepalive.on;
}

void RTPSender::RTPKeepaliveStatus(bool* enable, int8_t* payloadType, uint16_t* intervalMs) const {
  ScopedLock lock(*_sendLock);
  StoreIfWanted(enable, _keepalive.on);
  StoreIfWanted(payloadType, _keepalive.payloadType);
  StoreIfWanted(intervalMs, _keepalive.intervalMs);
}

bool RTPSender::KeepaliveDue() const {
  ScopedLock lock(*_sendLock);
  return _keepalive.on && RtpClock::TickMs() - _keepalive.lastSentMs > _keepalive.intervalMs;
}

int32_t RTPSender::SendKeepalive() {
  PacketBuffer buffer;
  ByteWriter writer(buffer);
  {
    ScopedLock lock(*_sendLock);
    if (!_keepalive.on) return 0;
    const uint32_t nowMs = RtpClock::TickMs();
    _lastTimestamp += (nowMs - _keepalive.lastSentMs) * (ClockRate() / 1000);
    _keepalive.lastSentMs = nowMs;
    WriteHeader(writer, _keepalive.payloadType, false, std::nullopt);
  }
  return TransmitPacket(writer.Written(), writer.Position());
}

}  // namespace kavrel
