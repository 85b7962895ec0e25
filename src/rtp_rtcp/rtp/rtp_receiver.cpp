/*
 * Takes the packets of one audio or video stream from the parsed header to the payload sink, and
 * keeps what is known of their source. IncomingRTPPacket lets Admit decide whether a packet
 * belongs, follows changes of source, payload type and contributors, has the payload parsed and
 * updates the statistics last. The receive lock guards the state that the getters and timers
 * share. Observers are notified with that lock released, so methods first copy what they still
 * need. An arrival time of 0 marks a stream that has not begun or has timed out.
 */
#include "rtp_rtcp/rtp/rtp_receiver.h"

#include <utility>

#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_clock.h"

namespace kavrel {
namespace {

constexpr uint32_t kRtpAliveWindowMs = 1000;

// A shorter payload is comfort noise, after which a long silence is to be expected.
constexpr size_t kMinSpeechPayloadBytes = 10;

}  // namespace

RTPReceiver::RTPReceiver(int32_t id, bool audio, RtpRtcpInternal& owner)
    : _trace(kTraceRtpRtcp, id),
      _isAudio(audio),
      _owner(owner),
      _audio(id, *this),
      _video(id, *this, owner) {
  _trace.Memory("%s created", "kavrel::RTPReceiver::RTPReceiver");
}

RTPReceiver::~RTPReceiver() {
  // Contributors still listed are reported as gone, so that an observer sees an end for each of
  // them.
  for (const uint32_t csrc : _source.csrcs) {
    Notify(&RtpReceiverObserver::OnIncomingCSRCChanged, csrc, false);
  }
  _trace.Memory("%s deleted", "kavrel::RTPReceiver::~RTPReceiver");
}

void RTPReceiver::Init() {
  {
    ScopedLock lock(*_receiveLock);
    _payloads = {};
    _source = {};
    _statistics.Reset();
    _rate.Init();
    _ssrcFilter.reset();
    _sources.Reset();
    _packetTimeoutMs = 0;
  }
  // The audio and video sides are reset after the receive lock has been released.
  _audio.Init();
  _video.Init();
}

void RTPReceiver::ChangeUniqueId(int32_t id) {
  _trace.SetId(id);
  _audio.ChangeUniqueId(id);
  _video.ChangeUniqueId(id);
}

void RTPReceiver::RegisterIncomingRTPCallback(RtpReceiverObserver* observer) {
  _observer.Set(observer);
}

void RTPReceiver::RegisterIncomingDataCallback(RtpPayloadReceiver* payloadSink) {
  _payloadSink.Set(payloadSink);
}

// ---- The road of a packet ----

int32_t RTPReceiver::IncomingRTPPacket(RTPHeaderInfo& info, std::span<const uint8_t> packet) {
  constexpr const char* kFunction = "kavrel::RTPReceiver::IncomingRTPPacket";
  const RTPHeader& header = info.header;
  // PayloadOf subtracts both lengths from the packet size, so this has to be settled first.
  if (!PaddingFits(header, packet.size())) return _trace.Fail("%s invalid argument", kFunction);
  const std::span<const uint8_t> payload = PayloadOf(header, packet);

  switch (Admit(header, payload.empty())) {
    case Admission::kFiltered:
      return _trace.Fail(kTraceWarning, "%s drop packet due to SSRC filter", kFunction);
    case Admission::kForeign: return 0;  // Dropped on purpose, and traced once for its SSRC.
    case Admission::kAdmitted: break;
  }
  // A keepalive ends here. It may have been announced by Admit, but it changes neither source nor
  // payload type, and it does not count as an arrival for the time-out.
  if (payload.empty()) return 0;

  HandleSSRC(header);
  // The first payload byte exists, as empty payloads have left above.
  const std::optional<PayloadMatch> match =
      HandlePayloadType(static_cast<int8_t>(header.payloadType), payload[0]);
  if (!match) return _trace.Fail(kTraceWarning, "%s received invalid payloadtype", kFunction);
  // Events name no contributors, which does not mean that they have left.
  if (match->kind != PayloadKind::kTelephoneEvent) HandleCSRCs(header);

  const int32_t result = _isAudio
                             ? _audio.ParseAudioPayload(info, payload, match->kind, match->record)
                             : _video.ParseVideoPayload(info, packet, match->record.videoType,
                                                        match->kind == PayloadKind::kRed);
  // A result of -1 leaves the packet out of the statistics. Other negative results are counted,
  // but do not move the last timestamp and sequence number. This comes after parsing, which
  // therefore still finds the values of the packet before.
  if (result != -1) UpdateReceiveStatistics(header, payload.size(), result >= 0);
  return result;
}

// Applies the SSRC filter and the choice of stream, and announces a packet that ends a silence.
RTPReceiver::Admission RTPReceiver::Admit(const RTPHeader& header, bool keepalive) {
  ScopedLock lock(*_receiveLock);
  if (_ssrcFilter && header.ssrc != *_ssrcFilter) return Admission::kFiltered;
  if (!IsOfStream(header, keepalive)) return Admission::kForeign;
  // Only UpdateReceiveStatistics sets the arrival time, so admitted packets are announced until
  // one has been counted.
  const bool first = _source.lastArrivalMs == 0;
  lock.Leave();

  if (first) {
    Notify(&RtpReceiverObserver::OnReceivedPacket,
           keepalive ? RtpRtcpPacketType::kKeepalive : RtpRtcpPacketType::kMedia);
  }
  return Admission::kAdmitted;
}

// Under the receive lock. Whether the packet belongs to the stream, or may start a new one.
bool RTPReceiver::IsOfStream(const RTPHeader& header, bool keepalive) {
  // A time-out clears the arrival time, and the stream that timed out gives way to any sender.
  const bool timedOut = _source.lastArrivalMs == 0;
  // The sequence number goes along because a rival source may have to send several packets in a
  // row before it replaces the current one.
  const SourceValidation::Verdict verdict = _sources.Consider(
      {header.ssrc, header.sequenceNumber, keepalive}, RtpClock::TickMs(), timedOut);
  if (verdict.firstSeen) {
    constexpr const char* kFunction = "kavrel::RTPReceiver::IncomingRTPPacket";
    if (verdict.streamOpen) {
      _trace.Warning("%s SSRC %u must send %d packets in sequence to replace SSRC %u", kFunction,
                     header.ssrc, kMinSequentialPackets, _source.ssrc);
    } else {
      _trace.Warning("%s packets of SSRC %u are dropped while SSRC %u is sending", kFunction,
                     header.ssrc, _source.ssrc);
    }
  }
  return verdict.admit;
}

void RTPReceiver::HandleSSRC(const RTPHeader& header) {
  ScopedLock lock(*_receiveLock);
  // 0 is a valid SSRC, so it means "no source" only while no payload type is known either. A first
  // packet with SSRC 0 thus still counts as a new source.
  const bool noSourceYet = _source.ssrc == 0 && _payloads.lastType == kNoPayloadType;
  if (header.ssrc == _source.ssrc && !noSourceYet) return;

  // A new source needs a fresh decoder; with a new payload type it gets one anyway.
  const int8_t payloadType = _payloads.lastType;
  const bool sameCodec = _source.ssrc != 0 && header.payloadType == payloadType;
  // Copied under the lock, as the decoder is set up after the lock is released.
  const PayloadRecord record = _payloads.last;
  _source.ssrc = header.ssrc;
  _source.lastTimestamp = 0;
  _source.lastSequenceNumber = 0;
  // The numbers of the new source have nothing to do with those of the old one and would show up
  // as losses or wraps.
  _statistics.Reset();
  lock.Leave();

  _audio.ForgetActiveEvents();
  _video.ResetRateEstimation();
  _owner.SetRemoteSSRC(header.ssrc);
  Notify(&RtpReceiverObserver::OnIncomingSSRCChanged, header.ssrc);
  if (sameCodec && !InitializeDecoder(payloadType, record)) {
    _trace.Error("Failed to create decoder for payload type:%d", payloadType);
  }
}

void RTPReceiver::HandleCSRCs(const RTPHeader& header) {
  ScopedLock lock(*_receiveLock);
  if (header.numCSRCs == 0 && _source.csrcs.size() == 0) return;
  const CsrcList now(std::span(header.arrOfCSRCs).first(header.numCSRCs));
  // The lists are swapped under the lock and compared afterwards on copies, so that observers can
  // be called without it.
  const CsrcList before = std::exchange(_source.csrcs, now);
  lock.Leave();

  bool reported = false;
  const auto reportMissing = [&](const CsrcList& list, const CsrcList& other, bool added) {
    for (const uint32_t csrc : list) {
      if (other.Contains(csrc)) continue;
      Notify(&RtpReceiverObserver::OnIncomingCSRCChanged, csrc, added);
      reported = true;
    }
  };
  // Going from {1, 2} to {2, 3} reports 3 as added and then 1 as removed.
  reportMissing(now, before, true);
  reportMissing(before, now, false);
  // Only a repeated entry came or went.
  if (!reported && now.size() != before.size()) {
    // Going from {5, 5} to {5} ends here with false. The 0 is there because no single contributor
    // changed.
    Notify(&RtpReceiverObserver::OnIncomingCSRCChanged, 0U, now.size() > before.size());
  }
}

// Passes the sink's own result back. The length travels in 16 bits, so a payload must not exceed
// 65535 bytes.
int32_t RTPReceiver::DeliverPayload(std::span<const uint8_t> payload, const RTPHeaderInfo& info) {
  return _payloadSink.CallOr(-1, [&](RtpPayloadReceiver& sink) {
    return sink.OnReceivedPayloadData(payload.data(), static_cast<uint16_t>(payload.size()), &info);
  });
}

// Whether a packet that is out of order is so late that it must have been asked for again.
bool RTPReceiver::IsRetransmission(const RTPHeader& header, uint32_t nowMs) const {
  // Expects the receive lock to be held, and asks the owner while holding it.
  const uint16_t minRoundTripMs = _owner.MinRoundTripMs(_source.ssrc);
  // Without a known round trip there is nothing to measure lateness by, and the packet is taken as
  // retransmitted.
  if (minRoundTripMs == 0) return true;
  const int32_t mediaTimeMs =
      WrapDiff32(header.timestamp, _source.lastTimestamp) / int32_t{kVideoTicksPerMs};
  // For a video packet with the same timestamp as the last one and a minimum round trip of 60 ms,
  // the limit is 0 + 20 + 1 = 21 ms. One that comes 21 ms after the last arrival is merely
  // reordered, one after 22 ms was sent again.
  return WrapDiff32(nowMs, _source.lastArrivalMs) > mediaTimeMs + minRoundTripMs / 3 + 1;
}

void RTPReceiver::UpdateReceiveStatistics(const RTPHeader& header, size_t payloadLength,
                                          bool delivered) {
  ScopedLock lock(*_receiveLock);
  const uint32_t nowMs = RtpClock::TickMs();
  _rate.Update(static_cast<uint32_t>(payloadLength));
  if (_statistics.Started()) {
    const int overhead = header.headerLength + header.paddingLength;
    // A moving average in which the new packet weighs one sixteenth: 12 followed by a packet with
    // 28 gives (180 + 28) >> 4 = 13. The first packet of a stream is left out, as the statistics
    // have not started yet.
    _source.packetOverhead = SaturateTo<uint16_t>((15 * _source.packetOverhead + overhead) >> 4);
  }

  bool retransmitted = false;
  if (_statistics.IsInOrder(header.sequenceNumber)) {
    const uint32_t arrival = RtpClock::CurrentRTP(ClockRate());
    // The 0 for a missing arrival does no harm, because CountInOrder ignores the previous timing
    // on the first packet. Both previous values must be read before they are replaced below.
    _statistics.CountInOrder(header.sequenceNumber, payloadLength, {header.timestamp, arrival},
                             {_source.lastTimestamp, _source.lastArrivalRtp.value_or(0)});
    _source.lastArrivalRtp = arrival;
  } else {
    retransmitted = IsRetransmission(header, nowMs);
    _statistics.CountOutOfOrder(payloadLength, retransmitted);
  }

  // Retransmitted packets move the arrival time too, as the time-out only asks whether anything
  // still comes.
  _source.lastArrivalMs = nowMs;
  _source.lastPayloadLength = payloadLength;
  // A retransmission would take the last timestamp and number back to an old packet.
  if (delivered && !retransmitted) {
    _source.lastTimestamp = header.timestamp;
    _source.lastSequenceNumber = header.sequenceNumber;
  }
}

// Reads the payload state, so the receive lock must be held.
uint32_t RTPReceiver::ClockRate() const {
  return _isAudio ? _payloads.audioTypes.ClockRate() : kVideoClockRateHz;
}

// ---- The remote source ----

uint32_t RTPReceiver::RemoteSSRC() const {
  ScopedLock lock(*_receiveLock);
  return _source.ssrc;
}

uint32_t RTPReceiver::ForeignPacketsDropped() const {
  ScopedLock lock(*_receiveLock);
  return _sources.DroppedPackets();
}

CsrcList RTPReceiver::RemoteCSRCs() const {
  ScopedLock lock(*_receiveLock);
  return _source.csrcs;
}

uint32_t RTPReceiver::RemoteTimestamp() const {
  ScopedLock lock(*_receiveLock);
  return _source.lastTimestamp;
}

uint16_t RTPReceiver::RemoteSequenceNumber() const {
  ScopedLock lock(*_receiveLock);
  return _source.lastSequenceNumber;
}

int32_t RTPReceiver::EstimatedRemoteTimeStamp(uint32_t& timestamp) const {
  ScopedLock lock(*_receiveLock);
  // Before the first counted packet there is nothing to reckon from, and the caller's timestamp
  // stays as it was.
  if (!_source.lastArrivalRtp) {
    return _trace.Fail(kTraceWarning, "%s invalid state",
                       "kavrel::RTPReceiver::EstimatedRemoteTimeStamp");
  }
  // Adds the time since the last arrival in RTP ticks: at 8000 Hz, 20 ms after timestamp 1000
  // gives 1160. The unsigned arithmetic stays right when a clock wraps.
  timestamp = _source.lastTimestamp + (RtpClock::CurrentRTP(ClockRate()) - *_source.lastArrivalRtp);
  return 0;
}

// No value lifts the filter. A change applies from the next packet on and does not reset the
// present source.
void RTPReceiver::SetSSRCFilter(std::optional<uint32_t> allowedSSRC) {
  ScopedLock lock(*_receiveLock);
  _ssrcFilter = allowedSSRC;
}

int32_t RTPReceiver::SSRCFilter(uint32_t& allowedSSRC) const {
  ScopedLock lock(*_receiveLock);
  if (!_ssrcFilter) {
    return _trace.Fail(kTraceWarning, "%s invalid state", "kavrel::RTPReceiver::SSRCFilter");
  }
  allowedSSRC = *_ssrcFilter;
  return 0;
}

// ---- Statistics ----

void RTPReceiver::SetNACKStatus(NACKMethod method) {
  ScopedLock lock(*_receiveLock);
  _nackMethod = method;
}

std::optional<ReceptionReport> RTPReceiver::StatisticsRTP(bool reset) {
  ScopedLock lock(*_receiveLock);
  // Each call with reset closes the interval, so two callers doing so would split the losses
  // between them. Without reset the last report is repeated unchanged.
  return reset ? _statistics.NextReport(_nackMethod != NACKMethod::kOff) : _statistics.LastReport();
}

void RTPReceiver::ResetStatistics() {
  ScopedLock lock(*_receiveLock);
  // Clears the byte and packet counts and the last report as well. The next packet counted in
  // order starts a new sequence.
  _statistics.Reset();
}

void RTPReceiver::DataCountersRTP(uint32_t* bytes, uint32_t* packets) const {
  ScopedLock lock(*_receiveLock);
  StoreIfWanted(bytes, _statistics.BytesReceived());
  StoreIfWanted(packets, _statistics.PacketsReceived());
}

void RTPReceiver::ResetDataCounters() {
  ScopedLock lock(*_receiveLock);
  // Loss and jitter carry on, unlike after ResetStatistics.
  _statistics.ResetDataCounters();
}

uint16_t RTPReceiver::ReceivedPacketOverhead() const {
  ScopedLock lock(*_receiveLock);
  return _source.packetOverhead;
}

void RTPReceiver::UpdateBitrate() {
  ScopedLock lock(*_receiveLock);
  _rate.Process(RtpClock::TickMs());
}

uint32_t RTPReceiver::BitrateNow() const {
  ScopedLock lock(*_receiveLock);
  return _rate.CurrentBitrate(RtpClock::TickMs());
}

// ---- Timers ----

void RTPReceiver::SetPacketTimeout(uint32_t timeoutMs) {
  ScopedLock lock(*_receiveLock);
  _packetTimeoutMs = timeoutMs;
}

void RTPReceiver::CheckPacketTimeout() {
  ScopedLock lock(*_receiveLock);
  // A time-out of 0 switches the check off, and an arrival time of 0 means that this silence was
  // already reported or that nothing has come yet.
  if (_packetTimeoutMs == 0 || _source.lastArrivalMs == 0) return;
  // The unsigned difference survives the wrap of the tick: from 0xFFFFFFF0 to 0x10 it is 32 ms.
  if (RtpClock::TickMs() - _source.lastArrivalMs <= _packetTimeoutMs) return;
  // This keeps the time-out from being reported twice, opens the stream to any sender in
  // IsOfStream, and makes Admit announce the next packet. The SSRC stays, so the same source can
  // resume without being reported as new.
  _source.lastArrivalMs = 0;
  ForgetCurrentPayload();
  lock.Leave();

  Notify(&RtpReceiverObserver::OnPacketTimeout);
}

void RTPReceiver::ReportDeadOrAlive(bool rtcpAlive) {
  DeadOrAliveState state = DeadOrAliveState::kDead;
  {
    ScopedLock lock(*_receiveLock);
    const uint32_t silenceMs = RtpClock::TickMs() - _source.lastArrivalMs;
    // With an arrival time of 0 the silence computed above means nothing, hence the first test.
    if (_source.lastArrivalMs != 0 && silenceMs < kRtpAliveWindowMs) {
      // A silent audio stream is still alive by RTCP if its last payload was short: after 9 bytes
      // it is, after 10 it is dead. Video gets no such allowance.
      state = DeadOrAliveState::kAlive;
    } else if (rtcpAlive && _isAudio && _source.lastPayloadLength < kMinSpeechPayloadBytes) {
      state = DeadOrAliveState::kAliveByRtcp;
    }
  }
  Notify(&RtpReceiverObserver::OnPeriodicDeadOrAlive, state);
}

}  // namespace kavrel
