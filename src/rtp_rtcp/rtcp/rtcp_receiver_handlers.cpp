// What the RTCP receiver does with each item of a datagram.
#include <algorithm>

#include "platform/wrapping.h"
#include "rtp_rtcp/rtcp/rtcp_receiver.h"

namespace kavrel {
namespace {

using Kind = RtcpItemKind;

// HandleFeedback divides the bytes left by the size of one item and passes over a TMMBR or TMMBN
// packet above this limit: 200 items are read, 201 are not.
constexpr size_t kMaxTmmbItems = 200;

// One frame at 60 frames a second: a key frame cannot come sooner.
constexpr uint32_t kMinFirIntervalMs = 18;

// Hands `handle` each of the items of that kind which follow a packet's head.
template <typename Item, typename Handler>
void ForEachItem(RtcpParser& parser, Kind kind, Handler handle) {
  while (parser.Next() == kind) handle(parser.CurrentItem<Item>());
}

// RFC 3550, 6.4.1.
uint16_t RoundTripMs(uint32_t sendTimeMs, uint32_t delaySinceLastSR) {
  // RTCPSender::NoteSenderReport makes its send times with the same conversion, so the two can be
  // subtracted.
  const uint32_t nowMs = RtpClock::ConvertNTPTimeToMS(RtpClock::CurrentNTP());
  // The delay counts 1/65536 s, so 32768 gives 500 ms. The product needs 64 bits, as a delay of
  // little more than a minute would overflow 32.
  const int64_t heldMs = int64_t{delaySinceLastSR} * 1000 >> 16;
  // Sent at 10000, now 10600 and held for 500 ms gives 100. Rounding or clock differences can push
  // the result to 0 or below; it is raised to 1, because 0 means that there is no measurement.
  return SaturateTo<uint16_t>(std::max<int64_t>(WrapDiff32(nowMs, sendTimeMs) - heldMs, 1));
}

void HandleApp(RtcpParser& parser, RTCPPacketInformation& information) {
  // Copied before the items are read, because reading them moves the parser off the head.
  const auto head = parser.CurrentItem<rtcp::App>();
  RtcpAppData app{head.subType, head.name, {}};
  ForEachItem<rtcp::AppItem>(parser, Kind::kAppItem, [&](const rtcp::AppItem& item) {
    app.data.insert(app.data.end(), item.data.begin(), item.data.end());
  });
  // Several APP packets in one datagram are kept apart and in order, and the observer hears of
  // each.
  information.apps.push_back(std::move(app));
  information.flags |= kRtcpFlagApp;
}

// Spreads each item into single sequence numbers. Bit 0 of the widened mask is the packet id
// itself and the bits above it are the numbers that follow: id 10 with mask 5 becomes binary 1011
// and gives 10, 11 and 13. The 16-bit number wraps from 65535 to 0 as RTP sequence numbers do.
// Numbers beyond the size limit are dropped.
void HandleNack(RtcpParser& parser, RTCPPacketInformation& information) {
  std::vector<uint16_t>& list = information.nackList;
  // When a datagram has several NACK packets for us, the last one replaces the others.
  list.clear();
  ForEachItem<rtcp::NackItem>(parser, Kind::kNackItem, [&](const rtcp::NackItem& item) {
    uint16_t number = item.packetId;
    for (uint32_t lost = item.mask << 1 | 1; lost != 0; lost >>= 1, ++number) {
      if ((lost & 1) && list.size() < rtcp::kMaxNackListSize) list.push_back(number);
    }
    information.flags |= kRtcpFlagNack;
  });
}

void HandleSli(RtcpParser& parser, RTCPPacketInformation& information) {
  ForEachItem<rtcp::SliItem>(parser, Kind::kSliItem, [&](const rtcp::SliItem& item) {
    information.flags |= kRtcpFlagSli;
    // The last item wins, since there is room for one picture id.
    information.sliPictureId = item.pictureId;
  });
}

// A bit string that is not a picture id in whole groups gives 0.
uint64_t PictureIdOf(const rtcp::RpsiItem& item) {
  const size_t groups = item.validBits / 8;
  // 16 valid bits make two groups, while 12 do not end on a whole group and give 0.
  if (item.validBits % 8 != 0 || groups > rtcp::kMaxRpsiGroups) return 0;
  uint64_t pictureId = 0;
  for (const uint8_t group : item.bits.first(groups)) {
    // The low seven bits of each byte count, and the first byte ends up most significant.
    pictureId = pictureId << rtcp::kRpsiGroupBits | (group & 0x7F);
  }
  return pictureId;
}

void HandleRpsi(RtcpParser& parser, RTCPPacketInformation& information) {
  ForEachItem<rtcp::RpsiItem>(parser, Kind::kRpsiItem, [&](const rtcp::RpsiItem& item) {
    information.flags |= kRtcpFlagRpsi;
    information.rpsiPictureId = PictureIdOf(item);
  });
}

// The new set replaces the old one, so a TMMBN without items leaves it empty and BoundingSet then
// returns -1.
void HandleTmmbn(RtcpParser& parser, TMMBRTupleSet& boundingSet) {
  boundingSet.clear();
  ForEachItem<TMMBRTuple>(parser, Kind::kTmmbnItem,
                          [&](const TMMBRTuple& tuple) { boundingSet.push_back(tuple); });
}

}  // namespace

// Walks the parser to its end under the lock and gathers what is left to do in the returned value,
// for DispatchPacketInformation to carry out afterwards. The loop ends only because each handler
// moves the parser on.
RTCPPacketInformation RTCPReceiver::HandleDatagram(RtcpParser& parser) {
  RTCPPacketInformation information;
  ScopedLock lock(*_receiverLock);
  // Arrival alone counts, so a datagram whose items are all ignored still holds off the time-out.
  _lastReceivedMs = RtpClock::TickMs();
  parser.First();
  while (parser.CurrentKind() != Kind::kNone) HandleItem(parser, information);
  return information;
}

// The cases that return have handlers which move the parser themselves; the others break and share
// the single step at the end.
void RTCPReceiver::HandleItem(RtcpParser& parser, RTCPPacketInformation& information) {
  switch (parser.CurrentKind()) {
    case Kind::kSenderReport:
    case Kind::kReceiverReport: return HandleReport(parser, information);
    case Kind::kApp: return HandleApp(parser, information);
    case Kind::kNack:
    case Kind::kPli:
    case Kind::kSli:
    case Kind::kRpsi:
    case Kind::kFir:
    case Kind::kTmmbr:
    case Kind::kTmmbn: return HandleFeedback(parser, information);
    case Kind::kSdesChunk: {
      const auto chunk = parser.CurrentItem<rtcp::SdesChunk>();
      _cnames.Hear(chunk.ssrc, _remoteSSRC).assign(chunk.cname.begin(), chunk.cname.end());
      break;
    }
    case Kind::kBye: HandleBye(parser.CurrentItem<rtcp::Bye>().ssrc); break;
    case Kind::kSrRequest: {
      // Only the peer whose RTP we play may ask; a report answers it at once.
      const uint32_t sender = parser.CurrentItem<rtcp::Feedback>().senderSSRC;
      if (sender == _remoteSSRC) {
        information.flags |= kRtcpFlagSrRequest;
      } else {
        _trace.Debug("Ignored SR request(%d) from SSRC:0x%x", _trace.Id(), sender);
      }
      break;
    }
    case Kind::kVoipMetrics:
      if (const auto item = parser.CurrentItem<rtcp::VoipMetricsItem>(); item.ssrc == _ssrc) {
        information.voipMetric = item.metric;
        information.flags |= kRtcpFlagVoipMetrics;
      }
      break;
    // Items whose head was passed over, such as those of a NACK meant for someone else, arrive
    // here and are skipped one by one.
    default: break;
  }
  parser.Next();
}

void RTCPReceiver::HandleReport(RtcpParser& parser, RTCPPacketInformation& information) {
  const auto report = parser.CurrentItem<rtcp::Report>();
  const bool senderReport = parser.CurrentKind() == Kind::kSenderReport;
  // Only the source whose RTP we play has a clock worth knowing.
  const bool expected = senderReport && report.senderSSRC == _remoteSSRC;
  if (senderReport) {
    _trace.Debug("Received SR(%d). SSRC:0x%x, from SSRC:0x%x, to us %d.", _trace.Id(), _ssrc,
                 report.senderSSRC, expected);
  } else {
    _trace.Debug("Received RR(%d). SSRC:0x%x, from SSRC:0x%x", _trace.Id(), _ssrc,
                 report.senderSSRC);
  }
  if (expected) _lastSenderReport = {report.senderInfo, RtpClock::CurrentNTP()};
  information.flags |= expected ? kRtcpFlagSr : kRtcpFlagRr;
  information.senderSSRC = report.senderSSRC;
  // Creates the record on the first report, which lets feedback later in the same datagram be
  // heard.
  _sources.Hear(report.senderSSRC, _remoteSSRC).lastTimeReceived = RtpClock::TickMs();

  ForEachItem<rtcp::ReportBlockItem>(parser, Kind::kReportBlock, [&](const auto& item) {
    HandleReportBlock(report, item, information);
  });
}

// Stores the block and, when it refers to a sender report that we still remember, measures the
// round trip. With no SSRC of our own yet, every block is taken but none is measured.
void RTCPReceiver::HandleReportBlock(const rtcp::Report& report, const rtcp::ReportBlockItem& item,
                                     RTCPPacketInformation& information) {
  const bool aboutUs = _ssrc != 0 && item.ssrc == _ssrc;
  // A lone block is taken whatever it names: a relay may have rewritten our SSRC.
  if (_ssrc != 0 && !aboutUs && report.blockCount > 1) return;

  uint32_t sendTimeMs = 0;
  if (aboutUs) {
    // The answer needs the sender's lock, and RTCPSender asks the owner for the bounding set with
    // that lock held. Keeping the receiver lock here could make the two wait for each other.
    ScopedUnlock unlock(*_receiverLock);
    sendTimeMs = _owner.SendTimeOfSendReport(item.block.lastSR);
  }
  // Looked up only now, so that no reference into the table is held while the lock is open.
  ReportBlockInformation& stored = _reportBlocks.Hear(report.senderSSRC, _remoteSSRC);
  stored.block = item.block;
  uint16_t roundTripMs = 0;
  // A send time of 0 means unknown: the stored round trips stay as they were, and the loss report
  // carries 0.
  if (sendTimeMs != 0) {
    roundTripMs = RoundTripMs(sendTimeMs, item.block.delaySinceLastSR);
    stored.roundTrip.Add(roundTripMs);
  }
  _trace.Debug(" -> Received report block(%d), from SSRC:0x%x, RTT:%d, loss:%d", _trace.Id(),
               report.senderSSRC, roundTripMs, item.block.fractionLost);
  information.lossReport = {item.block, roundTripMs};
}

// The source's TMMBR requests hold until they expire.
void RTCPReceiver::HandleBye(uint32_t ssrc) {
  _reportBlocks.Erase(ssrc);
  _cnames.Erase(ssrc);
  // Only a mark. SweepReceiveInformation erases the record once the source has also been silent
  // for its whole lifetime.
  if (RTCPReceiveInformation* source = _sources.Find(ssrc)) source->readyForDelete = true;
}

void RTCPReceiver::HandleFeedback(RtcpParser& parser, RTCPPacketInformation& information) {
  const Kind kind = parser.CurrentKind();
  const auto head = parser.CurrentItem<rtcp::Feedback>();
  if (RTCPReceiveInformation* source = _sources.Find(head.senderSSRC)) {
    // NACK and PLI name their target in the head. FIR and TMMBR name it in each item, so their
    // handlers check it there.
    const bool aboutUs = head.mediaSSRC == _ssrc;
    const bool fewItems = parser.BytesLeft() / rtcp::kTmmbItemBytes <= kMaxTmmbItems;
    if (kind == Kind::kNack && aboutUs) return HandleNack(parser, information);
    if (kind == Kind::kSli) return HandleSli(parser, information);
    if (kind == Kind::kRpsi) return HandleRpsi(parser, information);
    if (kind == Kind::kFir) return HandleFir(parser, *source, information);
    if (kind == Kind::kTmmbr && fewItems) return HandleTmmbr(parser, head, *source, information);
    if (kind == Kind::kTmmbn && fewItems) return HandleTmmbn(parser, source->boundingSet);
    if (kind == Kind::kPli && aboutUs) information.flags |= kRtcpFlagPli;
  }
  // Steps over the head alone; HandleItem skips any items behind it.
  parser.Next();
}

void RTCPReceiver::HandleFir(RtcpParser& parser, RTCPReceiveInformation& source,
                             RTCPPacketInformation& information) const {
  ForEachItem<rtcp::FirItem>(parser, Kind::kFirItem, [&](const rtcp::FirItem& item) {
    const uint32_t nowMs = RtpClock::TickMs();
    // A repeated sequence number is the same request sent again. Before the first request the
    // stored number is empty and equals none.
    if (item.ssrc != _ssrc || item.sequenceNumber == source.lastFIRSequenceNumber) return;
    // Returns without noting the number, so a repeat can still succeed. After request 7 at 1000
    // ms, request 8 is ignored at 1010 and taken when it is repeated at 1020.
    if (nowMs - source.lastFIRRequestMs < kMinFirIntervalMs) return;
    source.lastFIRSequenceNumber = item.sequenceNumber;
    source.lastFIRRequestMs = nowMs;
    information.flags |= kRtcpFlagFir;
  });
}

void RTCPReceiver::HandleTmmbr(RtcpParser& parser, const rtcp::Feedback& head,
                               RTCPReceiveInformation& source,
                               RTCPPacketInformation& information) const {
  // A relay names in the media SSRC the receiver for which it asks.
  const uint32_t requester = head.mediaSSRC != 0 ? head.mediaSSRC : head.senderSSRC;
  ForEachItem<TMMBRTuple>(parser, Kind::kTmmbrItem, [&](const TMMBRTuple& item) {
    if (item.ssrc != _ssrc || item.bitrateKbit == 0) return;
    // One entry for each requester: a later request replaces the earlier one and renews its
    // lifetime. The stored tuple names the requester instead of us, because a bounding set tells
    // who owns each limit.
    source.requests.Hear(requester, _remoteSSRC) = {{item.bitrateKbit, item.overhead, requester},
                                                    RtpClock::TickMs()};
    information.flags |= kRtcpFlagTmmbr;
  });
}

}  // namespace kavrel
