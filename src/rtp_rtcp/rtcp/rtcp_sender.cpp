/*
 * Decides when reports are due, composes RTCP datagrams and hands them to the transport. SendRTCP
 * first asks the owner for its counters without the sender lock, then composes under the lock from
 * those answers and the session's settings, and leaves the lock again before transmitting. Several
 * setters only store their content and mark it in the pending flags, and the next datagram takes
 * it along. The times of recent sender reports are remembered, so that a peer's report block can
 * later be turned into a round trip.
 */
#include "rtp_rtcp/rtcp/rtcp_sender.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/text.h"
#include "platform/tick_counter.h"
#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_utility.h"

namespace kavrel {
namespace {

// Each interval is drawn from half to one and a half periods (RFC 3550, 6.3.1).
constexpr uint32_t kAudioReportPeriodMs = 5000;
constexpr uint32_t kVideoReportPeriodMs = 1000;
// The reduced minimum of RFC 3550, 6.2: 360 s divided by the bitrate in kbit/s.
constexpr uint32_t kReducedPeriodMsTimesKbps = 360'000;
constexpr uint32_t kReportAfterNewSsrcMs = 100;
constexpr uint32_t kReportBeforeKeyFrameMs = 100;

constexpr int32_t kMaxCameraDelayMs = 1000;
// An NTP fraction counts 2^32 to the second; a thousandth of that is rounded down here, and a
// ten-thousandth in the next constant.
constexpr int64_t kNtpFractionsPerMs = 4'294'967;
constexpr uint32_t kNtpFractionsPer100Us = 429'496;

constexpr uint32_t kReportFlags = kRtcpFlagSr | kRtcpFlagRr;

// Joins seconds and fraction into one 64-bit number, so that a borrow reaches the seconds: 500 ms
// before 10 s and fraction 0 is 9 s and fraction 2147483796. A negative ms gives a later time.
NtpTime Earlier(NtpTime time, int32_t ms) {
  const uint64_t fractions =
      (uint64_t{time.seconds} << 32 | time.fraction) - WrapTo<uint64_t>(ms * kNtpFractionsPerMs);
  return {WrapTo<uint32_t>(fractions >> 32), WrapTo<uint32_t>(fractions)};
}

uint32_t VideoTimestampAt(NtpTime time) {
  // Wraps modulo 2^32, as an RTP timestamp does. One second and a fraction of 2^31 make 10000 +
  // 5000 = 15000 tenths.
  const uint32_t tenthsOfMs = time.seconds * 10'000 + time.fraction / kNtpFractionsPer100Us;
  return tenthsOfMs * (kVideoTicksPerMs / 10);
}

}  // namespace

RTCPSender::RTCPSender(int32_t id, bool audio, RtpRtcpInternal& owner)
    : _trace(kTraceRtpRtcp, id), _audio(audio), _owner(owner), _tmmbrKeeper(audio) {
  _trace.Memory("%s created", "kavrel::RTCPSender::RTCPSender");
}

RTCPSender::~RTCPSender() { _trace.Memory("%s deleted", "kavrel::RTCPSender::~RTCPSender"); }

// Only what lives in the session returns to its defaults. The report blocks and the mixed CNAMEs
// are kept outside it and stay.
void RTCPSender::Init() {
  RegisterSendTransport(nullptr);
  ScopedLock lock(*_senderLock);
  _session = {};
}

void RTCPSender::RegisterSendTransport(Transport* transport) { _transport.Set(transport); }

// ---- State and timing ----

void RTCPSender::SetRTCPStatus(RTCPMethod method) {
  ScopedLock lock(*_senderLock);
  _session.method = method;
  // The first report comes after half a period: 2500 ms for audio, 500 ms for video.
  _session.nextReportMs =
      RtpClock::TickMs() + (_audio ? kAudioReportPeriodMs : kVideoReportPeriodMs) / 2;
}

RTCPMethod RTCPSender::Status() const {
  ScopedLock lock(*_senderLock);
  return _session.method;
}

// Says goodbye only on the change from sending to not sending; setting the same state twice sends
// nothing. With RTCP off there is no BYE, and the call still succeeds.
int32_t RTCPSender::SetSendingStatus(bool sending) {
  ScopedLock lock(*_senderLock);
  const bool stops = std::exchange(_session.sending, sending) && !sending;
  if (!stops || _session.method == RTCPMethod::kOff) return 0;
  // SendRTCP takes the lock itself.
  lock.Leave();
  return SendRTCP({.flags = kRtcpFlagBye});
}

bool RTCPSender::Sending() const {
  ScopedLock lock(*_senderLock);
  return _session.sending;
}

void RTCPSender::SetSSRC(uint32_t ssrc) {
  ScopedLock lock(*_senderLock);
  // The peer should soon learn whose the new SSRC is.
  if (_session.ssrc != 0) _session.nextReportMs = RtpClock::TickMs() + kReportAfterNewSsrcMs;
  _session.ssrc = ssrc;
}

void RTCPSender::SetRemoteSSRC(uint32_t ssrc) {
  ScopedLock lock(*_senderLock);
  _session.remoteSSRC = ssrc;
  _session.rateController.Reset();
}

// Answering true also claims the report, so the caller is expected to send it.
bool RTCPSender::ReportDue(bool sendKeyframeBeforeRTP) {
  ScopedLock lock(*_senderLock);
  if (_session.method == RTCPMethod::kOff) return false;
  // A video report may go 100 ms early so that it precedes the key frame. With the next report set
  // for 5000, it is due at 4950 with the lead but not without it.
  const uint32_t leadMs = !_audio && sendKeyframeBeforeRTP ? kReportBeforeKeyFrameMs : 0;
  if (!IsNewerTimestamp(RtpClock::TickMs() + leadMs, _session.nextReportMs)) return false;
  // Holds the other threads off until sending the report draws the real time of the next.
  ScheduleNextReport(0);
  return true;
}

// The caller holds the lock. A bitrate of 0 selects the normal period.
void RTCPSender::ScheduleNextReport(uint32_t bitrateSent) {
  uint32_t periodMs = _audio ? kAudioReportPeriodMs : kVideoReportPeriodMs;
  const uint32_t kbps = bitrateSent / 1000;
  // Below 1000 bit/s the rate rounds to 0 and must not become the divisor.
  if (!_audio && _session.sending && kbps != 0) {
    // 720 kbit/s gives 500 ms. Up to 360 kbit/s the normal second is the shorter one and stays.
    periodMs = std::min(periodMs, kReducedPeriodMsTimesKbps / kbps);
  }
  const uint32_t perMille = Random15() % 1000;
  // A period of 1000 ms gives 500 to 1499 ms. The random part keeps many participants from
  // reporting in step.
  _session.nextReportMs = RtpClock::TickMs() + periodMs / 2 + perMille * periodMs / 1000;
}

// ---- Sending ----

int32_t RTCPSender::SendRTCP(const RtcpRequest& request) {
  // Status takes and releases the lock, so the owner is asked without it.
  const RTCPMethod method = Status();
  if (method == RTCPMethod::kOff) {
    return _trace.Fail(kTraceWarning, "%s invalid state", "kavrel::RTCPSender::SendRTCP");
  }
  // A report block is wanted only when a report will be made, since reading the statistics has a
  // side effect on them.
  const OwnerState state = AskOwner(method == RTCPMethod::kCompound ||
                                    (request.flags & (kRtcpFlagReport | kReportFlags)) != 0);
  if ((request.flags & kRtcpFlagRpsi) && state.payloadType == kNoPayloadType) return -1;

  ScopedLock lock(*_senderLock);
  if ((request.flags & kRtcpFlagApp) && !_session.app) {
    return _trace.Fail(kTraceWarning, "%s invalid state", "kavrel::RTCPSender::BuildAPP");
  }
  RtcpWriter writer(_session.ssrc, _session.remoteSSRC);
  Compose(writer, request, state);
  // The transport is called without the lock, which it could otherwise hold up for as long as a
  // send takes.
  lock.Leave();

  // An overflow is only traced; what the writer holds is still sent.
  if (writer.Overflow()) _trace.Error("%s invalid argument", writer.Overflow());
  // An empty datagram is a success: a FIR that is not yet due, asked for on its own, may leave
  // nothing to send.
  return writer.Datagram().empty() ? 0 : Transmit(writer.Datagram());
}

// Decided before the owner is asked: reading the statistics for a report block starts their next
// interval.
int32_t RTCPSender::SendEarlyReport() {
  {
    ScopedLock lock(*_senderLock);
    // Test and set are one step under the lock, so of two threads only one sends. With RTCP off
    // the mark stays untouched and SendRTCP reports the failure.
    if (_session.method != RTCPMethod::kOff && std::exchange(_session.earlyReportSent, true)) {
      _trace.Debug("%s early report already sent in this interval",
                   "kavrel::RTCPSender::SendEarlyReport");
      return 0;
    }
  }
  return SendRTCP({.flags = kRtcpFlagSr, .early = true});
}

// Gathers everything that composing needs from the owner in advance, while the sender lock is
// free.
RTCPSender::OwnerState RTCPSender::AskOwner(bool withReportBlock) {
  OwnerState state{.packetsSent = _owner.PacketCountSent(),
                   .bytesSent = _owner.ByteCountSent(),
                   .bitrateSent = _owner.BitrateSent(),
                   .clockRateHz = static_cast<uint32_t>(_owner.CurrentSendFrequencyHz()),
                   .payloadType = _owner.SendPayloadType()};
  RTCPReportBlock block;
  NtpTime lastSrArrival;
  const bool haveBlock = withReportBlock && _owner.ReportBlockStatistics(
                                                &block.fractionLost, &block.cumulativeLost,
                                                &block.extendedHighSeqNum, &block.jitter) == 0;
  if (haveBlock) {
    // It cannot fail.
    static_cast<void>(
        _owner.LastReceivedNTP(lastSrArrival.seconds, lastSrArrival.fraction, block.lastSR));
  }

  // Read last, so that a sender report which has just arrived cannot lie in the future.
  state.now = RtpClock::CurrentNTP();
  // An arrival of 0 means that no sender report has come, and the delay then stays 0.
  if (lastSrArrival.seconds != 0 || lastSrArrival.fraction != 0) {
    // Compact times count 1/65536 s, so 2.5 s becomes 163840. The unsigned difference also holds
    // across a wrap.
    block.delaySinceLastSR = state.now.Compact() - lastSrArrival.Compact();
  }
  if (haveBlock) state.reportBlock = block;
  return state;
}

// Adds what was waiting, and the report that the method asks for.
uint32_t RTCPSender::CompleteFlags(uint32_t flags) {
  // Taken and cleared together, so waiting content goes out with one datagram only.
  flags |= std::exchange(_session.pendingFlags, 0);
  if (_session.tmmbrOn) flags |= kRtcpFlagTmmbr;
  // A caller can ask for a report without knowing its kind; whether we are sending decides between
  // SR and RR. Outside compound mode, a request without that flag gets no report added.
  if (_session.method == RTCPMethod::kCompound || (flags & kRtcpFlagReport)) {
    flags |= _session.sending ? kRtcpFlagSr : kRtcpFlagRr;
  }
  return flags;
}

// Writes the packets under the lock, which the caller holds. The report comes first because a
// compound packet has to begin with one (RFC 3550, 6.1).
void RTCPSender::Compose(RtcpWriter& writer, const RtcpRequest& request, const OwnerState& state) {
  const uint32_t flags = CompleteFlags(request.flags);
  if (flags & kReportFlags) {
    // An early report leaves the schedule alone; a regular one lets the next early one go.
    if (request.early) {
      _session.earlyReportSent = true;
    } else {
      ScheduleNextReport(state.bitrateSent);
      _session.earlyReportSent = false;
    }
    // A sender report is noted only when one is really written, as noting it pushes an older one
    // out of the memory.
    ComposeReport(writer,
                  flags & kRtcpFlagSr ? std::optional(NoteSenderReport(state)) : std::nullopt,
                  state.reportBlock);
  }
  if (flags & kRtcpFlagPli) writer.BuildPLI();
  // FirDue changes the session, so it must run only when a FIR was asked for. The same goes for
  // TmmbrWouldBind below.
  if ((flags & kRtcpFlagFir) && FirDue(request.roundTripMs)) {
    writer.BuildFIR(_session.firSequenceNumber);
  }
  if (flags & kRtcpFlagSli) writer.BuildSLI(request.pictureId);
  if (flags & kRtcpFlagRpsi) writer.BuildRPSI(request.pictureId, state.payloadType);
  if (flags & kRtcpFlagBye) {
    // With CSRCs switched off the list is passed with length 0, and the BYE names only our own
    // SSRC.
    writer.BuildBYE({_session.csrcs.begin(), _includeCSRCs ? _session.csrcs.size() : 0});
  }
  if ((flags & kRtcpFlagApp) && _session.app) writer.BuildAPP(*_session.app);
  if ((flags & kRtcpFlagTmmbr) && TmmbrWouldBind(request.roundTripMs)) {
    writer.BuildTMMBR(_session.tmmbrRequest.bitrateKbit, _session.tmmbrRequest.overhead);
  }
  if (flags & kRtcpFlagTmmbn) writer.BuildTMMBN(_tmmbrKeeper.SetToAnnounce());
  if (flags & kRtcpFlagNack) writer.BuildNACK(request.nackList);
  if (flags & kRtcpFlagVoipMetrics) writer.BuildVoIPMetric(_session.voipMetric);
}

// Changes nothing in the session, which lets SetApplicationSpecificData run it on a trial writer.
void RTCPSender::ComposeReport(RtcpWriter& writer, const std::optional<RTCPSenderInfo>& senderInfo,
                               const std::optional<RTCPReportBlock>& ownBlock) const {
  writer.BuildReport(senderInfo, ownBlock, _reportBlocks);
  // A sender report brings its SDES even when the name is empty; a receiver report does so only
  // once a name has been set.
  if (senderInfo || !_session.cname.empty()) writer.BuildSDES(_session.cname, _mixedCNAMEs);
}

// Makes the sender information, and remembers it for when the peer's report refers to it.
RTCPSenderInfo RTCPSender::NoteSenderReport(const OwnerState& state) {
  // Moves the time back by the camera delay, so that it tells when the picture was taken and not
  // when the report left.
  const NtpTime captured = Earlier(state.now, _session.cameraDelayMs);
  std::shift_right(_session.sentReports.begin(), _session.sentReports.end(), 1);
  // The key is the time as written into the report, because that is what the peer sends back. The
  // value is the real send time, as the camera delay must not count in the round trip.
  _session.sentReports.front() = {captured.Compact(), RtpClock::ConvertNTPTimeToMS(state.now)};
  return {captured.seconds, captured.fraction,
          _audio ? RtpClock::CurrentRTP(state.clockRateHz) : VideoTimestampAt(captured),
          state.packetsSent, state.bytesSent};
}

// Gives 0 when the peer has had no sender report from us yet, or names one that is no longer
// remembered.
uint32_t RTCPSender::SendTimeOfSendReport(uint32_t compactNTP) const {
  if (compactNTP == 0) return 0;
  ScopedLock lock(*_senderLock);
  for (const SentReport& report : _session.sentReports) {
    if (report.compactNtp == compactNTP) return report.sendTimeMs;
  }
  return 0;
}

// Within a round trip the key frame may be on its way; within two the last request is repeated, in
// case it was lost (RFC 5104, 4.3.1).
bool RTCPSender::FirDue(uint16_t roundTripMs) {
  // With a round trip of 100 ms, nothing is sent before 103 ms have passed, the last request is
  // repeated up to 216 ms, and from 217 ms on a new one is made.
  const uint32_t nowMs = RtpClock::TickMs();
  const uint32_t elapsedMs = nowMs - _session.lastFirMs;
  if (elapsedMs < roundTripMs + 3U) return false;
  // A repeat keeps its number, so a receiver that already took the request can ignore it, as
  // RTCPReceiver::HandleFir does.
  if (elapsedMs >= 2U * roundTripMs + 17) ++_session.firSequenceNumber;
  _session.lastFirMs = nowMs;
  return true;
}

// Takes the next estimate, and tells whether asking for it would change the sender's bounding set.
bool RTCPSender::TmmbrWouldBind(uint16_t roundTripMs) {
  TMMBRTuple& request = _session.tmmbrRequest;
  request.ssrc = _session.ssrc;
  // Kept in the session because Compose writes the packet from there after this returns true.
  request.bitrateKbit =
      _session.rateController.NextEstimate(roundTripMs, TickCounter::NowMs()) / 1000;
  if (request.bitrateKbit == 0) return false;

  bool tmmbrOwner = false;
  TMMBRTupleSet& announced = _tmmbrKeeper.Candidates();
  // Called with the sender lock held, so the owner's answer must not wait for a thread that wants
  // this lock. Without a known set our request would be the first limit, and is sent.
  if (_owner.BoundingSet(tmmbrOwner, announced) <= 0) return true;
  for (const TMMBRTuple& tuple : announced) {
    // The same limit is already in force, so asking again would change nothing.
    if (tuple.bitrateKbit == request.bitrateKbit && tuple.overhead == request.overhead)
      return false;
  }
  // We own a limit in the set and the new request differs from it, so the peer has to hear of it.
  if (tmmbrOwner) return true;
  // Tries the request together with the known set: it is worth sending only if it survives the
  // computation.
  announced.push_back(request);
  _tmmbrKeeper.ComputeBoundingSet();
  return _tmmbrKeeper.InBoundingSet(request.ssrc);
}

int32_t RTCPSender::Transmit(std::span<const uint8_t> datagram) {
  const int length = static_cast<int>(datagram.size());
  return _transport.CallOr(-1, [&](Transport& transport) {
    // A result of 0 or less from the transport counts as a failure.
    return transport.SendRTCPPacket(_trace.Id(), datagram.data(), length) > 0 ? 0 : -1;
  });
}

// ---- Contents ----

std::optional<std::string> RTCPSender::CheckedCname(const char* cname, const char* function) const {
  if (!cname) {
    _trace.Error("%s invalid argument", function);
    return std::nullopt;
  }
  // Looks at most one byte past the limit, so an overlong string is recognised without being read
  // to its end. A name of exactly kCnameBytes characters passes and loses its last one.
  const size_t length = strnlen(cname, kCnameBytes + 1);
  if (length > kCnameBytes) {
    _trace.Error("%s invalid argument, too long cName", function);
    return std::nullopt;
  }
  // The length field of an SDES item is one byte.
  return std::string(cname, std::min(length, kCnameBytes - 1));
}

int32_t RTCPSender::SetCNAME(const char* cname) {
  std::optional<std::string> name = CheckedCname(cname, "kavrel::RTCPSender::SetCNAME");
  if (!name) return -1;
  ScopedLock lock(*_senderLock);
  _session.cname = std::move(*name);
  return 0;
}

// The buffer must have room for kCnameBytes.
int32_t RTCPSender::CNAME(char* cname) const {
  if (!cname) return _trace.Fail("%s invalid argument", "kavrel::RTCPSender::CNAME");
  ScopedLock lock(*_senderLock);
  static_cast<void>(CopyText({cname, kCnameBytes}, _session.cname));  // It was cut to fit when set.
  return 0;
}

int32_t RTCPSender::AddMixedCNAME(uint32_t ssrc, const char* cname) {
  std::optional<std::string> name = CheckedCname(cname, "kavrel::RTCPSender::AddMixedCNAME");
  ScopedLock lock(*_senderLock);
  if (!name || _mixedCNAMEs.size() == kMaxCsrcs) return -1;
  // An SSRC that already has a name gets the new one.
  _mixedCNAMEs[ssrc] = std::move(*name);
  return 0;
}

int32_t RTCPSender::RemoveMixedCNAME(uint32_t ssrc) {
  ScopedLock lock(*_senderLock);
  return _mixedCNAMEs.erase(ssrc) != 0 ? 0 : -1;
}

int32_t RTCPSender::AddReportBlock(uint32_t ssrc, const RTCPReportBlock* block) {
  ScopedLock lock(*_senderLock);
  if (!block || _reportBlocks.size() == rtcp::kMaxCount) {
    return _trace.Fail("%s invalid argument", "kavrel::RTCPSender::AddReportBlock");
  }
  _reportBlocks[ssrc] = *block;
  return 0;
}

int32_t RTCPSender::RemoveReportBlock(uint32_t ssrc) {
  ScopedLock lock(*_senderLock);
  return _reportBlocks.erase(ssrc) != 0 ? 0 : -1;
}

void RTCPSender::SetCSRCs(const CsrcList& csrcs) {
  ScopedLock lock(*_senderLock);
  _session.csrcs = csrcs;
}

void RTCPSender::SetCSRCStatus(bool include) {
  ScopedLock lock(*_senderLock);
  _includeCSRCs = include;
}

int32_t RTCPSender::SetCameraDelay(int32_t delayMs) {
  // A negative delay is allowed and makes the reported capture time later than the send time. The
  // value takes effect with the next sender report.
  if (delayMs < -kMaxCameraDelayMs || delayMs > kMaxCameraDelayMs) {
    return _trace.Fail("%s invalid argument, delay can't be larger than 1 sec",
                       "kavrel::RTCPSender::SetCameraDelay");
  }
  ScopedLock lock(*_senderLock);
  _session.cameraDelayMs = delayMs;
  return 0;
}

int32_t RTCPSender::SetApplicationSpecificData(uint8_t subType, uint32_t name, const uint8_t* data,
                                               uint16_t length) {
  ScopedLock lock(*_senderLock);
  // The subtype travels in the count field of the packet's head, and the data has to fill whole
  // 32-bit words: 8 bytes pass, 10 do not. Null data is refused even with length 0.
  if (data && subType <= rtcp::kMaxCount && length % rtcp::kWordBytes == 0) {
    RtcpAppData app{subType, name, {data, data + length}};
    // It has to fit behind the largest report that the present settings make.
    RtcpWriter trial(0, 0);
    ComposeReport(trial, RTCPSenderInfo{}, RTCPReportBlock{});
    trial.BuildAPP(app);
    if (!trial.Overflow()) {
      // The data stays in the session after the pending flag is used up, so a later request with
      // the APP flag sends it again.
      _session.app = std::move(app);
      _session.pendingFlags |= kRtcpFlagApp;
      return 0;
    }
  }
  return _trace.Fail("%s invalid argument", "kavrel::RTCPSender::SetApplicationSpecificData");
}

int32_t RTCPSender::SetRTCPVoIPMetrics(const RTCPVoIPMetric* metric) {
  if (!metric) return -1;
  ScopedLock lock(*_senderLock);
  _session.voipMetric = *metric;
  // The metric goes out once, with the next datagram of whatever kind.
  _session.pendingFlags |= kRtcpFlagVoipMetrics;
  return 0;
}

// ---- Rate requests ----

void RTCPSender::SetTMMBRStatus(bool enable) {
  ScopedLock lock(*_senderLock);
  // While this is on, CompleteFlags considers a TMMBR for every datagram, and TmmbrWouldBind
  // decides whether it is written.
  _session.tmmbrOn = enable;
}

bool RTCPSender::TMMBR() const {
  ScopedLock lock(*_senderLock);
  return _session.tmmbrOn;
}

int32_t RTCPSender::RequestTMMBR(uint32_t bitrateKbit, uint32_t packetOverhead) {
  ScopedLock lock(*_senderLock);
  if (!_session.tmmbrOn) return -1;
  // The overhead remains in use, while TmmbrWouldBind puts the current estimate in place of the
  // bitrate before a request is written.
  _session.tmmbrRequest = {bitrateKbit, packetOverhead, _session.ssrc};
  return 0;
}

// Stores the set and marks it; nothing is sent until the next datagram.
void RTCPSender::SetTMMBN(const TMMBRTupleSet* boundingSet, uint32_t maxBitrateKbit) {
  ScopedLock lock(*_senderLock);
  _tmmbrKeeper.StoreSetToAnnounce(boundingSet, maxBitrateKbit);
  _session.pendingFlags |= kRtcpFlagTmmbn;
}

RateControlRegion RTCPSender::FeedRateControl(const RateControlInput& input, bool& firstOverUse) {
  // TmmbrWouldBind reads the estimate from the same controller under this lock.
  ScopedLock lock(*_senderLock);
  return _session.rateController.Feed(input, firstOverUse, TickCounter::NowMs());
}

}  // namespace kavrel
