#include "rtp_rtcp/rtcp/rtcp_parser.h"

#include <algorithm>
#include <optional>

#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

using Kind = RtcpItemKind;

constexpr size_t kMaxAppItemBytes = 128;
constexpr size_t kMaxRpsiBytes = 30;

struct FeedbackLayout {
  uint8_t type;
  uint8_t format;
  Kind head;
  Kind item;
};

constexpr FeedbackLayout kFeedbackLayouts[] = {
    {rtcp::kTransportFeedback, rtcp::kNack, Kind::kNack, Kind::kNackItem},
    {rtcp::kTransportFeedback, rtcp::kTmmbr, Kind::kTmmbr, Kind::kTmmbrItem},
    {rtcp::kTransportFeedback, rtcp::kTmmbn, Kind::kTmmbn, Kind::kTmmbnItem},
    {rtcp::kTransportFeedback, rtcp::kSrRequest, Kind::kSrRequest, Kind::kNone},
    {rtcp::kPayloadFeedback, rtcp::kPli, Kind::kPli, Kind::kNone},
    {rtcp::kPayloadFeedback, rtcp::kSli, Kind::kSli, Kind::kSliItem},
    {rtcp::kPayloadFeedback, rtcp::kRpsi, Kind::kRpsi, Kind::kRpsiItem},
    {rtcp::kPayloadFeedback, rtcp::kFir, Kind::kFir, Kind::kFirItem},
};

// A CNAME ends up in logs and user interfaces.
bool IsSafeCnameCharacter(uint8_t c) { return c >= ' ' && c <= '{' && c != '%' && c != '\\'; }

}  // namespace

RtcpParser::RtcpParser(std::span<const uint8_t> datagram, bool reducedSizeEnable)
    : _datagram(datagram) {
  ByteReader header(datagram);
  const bool version2 = (header.U8() & kRtpVersionMask) == kRtpVersion2;
  const uint8_t type = header.U8();
  const bool report = type == rtcp::kSenderReport || type == rtcp::kReceiverReport;
  _valid = header.Skip(2) && version2 && (reducedSizeEnable || report);
}

RtcpItemKind RtcpParser::First() {
  _packets = ByteReader(_datagram.first(_valid ? _datagram.size() : 0));
  _nextInPacket = Kind::kNone;
  return Next();
}

RtcpItemKind RtcpParser::Next() {
  _kind = ParseItem();
  while (_kind == Kind::kNone) {
    const uint8_t flags = _packets.U8();
    const uint8_t type = _packets.U8();
    _packet = ByteReader(_packets.Take(rtcp::kWordBytes * _packets.U16()));
    if (!_packets.Ok() || (flags & kRtpVersionMask) != kRtpVersion2) {
      EndWalk();
      break;
    }
    _kind = ParsePacketHead(type, flags & rtcp::kCountMask);
  }
  return _kind;
}

void RtcpParser::EndWalk() {
  _packet = _packets = ByteReader(_datagram.last(0));
  _nextInPacket = Kind::kNone;
}

RtcpItemKind RtcpParser::ParsePacketHead(uint8_t type, uint8_t count) {
  _itemsLeft = count;
  switch (type) {
    case rtcp::kSenderReport:
    case rtcp::kReceiverReport: return ParseReport(type == rtcp::kSenderReport, count);
    case rtcp::kSourceDescription:
      if (_packet.Remaining() == 0) return Kind::kNone;
      return Yield(Kind::kSdes, std::monostate{}, Kind::kSdesChunk);
    case rtcp::kBye:
      if (count == 0) return Kind::kNone;
      return Yield(Kind::kBye, rtcp::Bye{_packet.U32()}, Kind::kNone);
    case rtcp::kApp:
      _packet.Skip(4);  // the sender's SSRC
      return Yield(Kind::kApp, rtcp::App{count, _packet.U32()}, Kind::kAppItem);
    case rtcp::kTransportFeedback:
    case rtcp::kPayloadFeedback: return ParseFeedback(type, count);
    case rtcp::kExtendedReport: return ParseExtendedReport();
    default: return Kind::kNone;
  }
}

RtcpItemKind RtcpParser::ParseReport(bool senderReport, uint8_t count) {
  rtcp::Report report{_packet.U32(), count, {}};
  if (senderReport) {
    report.senderInfo = {_packet.U32(), _packet.U32(), _packet.U32(), _packet.U32(), _packet.U32()};
  }
  if (_packet.Ok()) {
    return Yield(senderReport ? Kind::kSenderReport : Kind::kReceiverReport, report,
                 Kind::kReportBlock);
  }
  // What follows a broken report cannot be trusted either.
  EndWalk();
  return Kind::kNone;
}

RtcpItemKind RtcpParser::ParseFeedback(uint8_t type, uint8_t format) {
  for (const FeedbackLayout& layout : kFeedbackLayouts) {
    if (layout.type == type && layout.format == format) {
      return Yield(layout.head, rtcp::Feedback{_packet.U32(), _packet.U32()}, layout.item);
    }
  }
  return Kind::kNone;
}

// Only the first block is looked at.
RtcpItemKind RtcpParser::ParseExtendedReport() {
  _packet.Skip(4);  // the originator's SSRC
  const uint8_t blockType = _packet.U8();
  const uint8_t reserved = _packet.U8();
  const uint8_t words = _packet.U16() & 0xFF;
  if (blockType != rtcp::kVoipMetricsBlockType || reserved != 0 ||
      words != rtcp::kVoipMetricsBlockWords) {
    return Kind::kNone;
  }
  return Yield(Kind::kVoipMetrics,
               rtcp::VoipMetricsItem{_packet.U32(), rtcp::ReadVoipMetric(_packet)}, Kind::kNone);
}

RtcpItemKind RtcpParser::ParseItem() {
  const Kind kind = _nextInPacket;
  const auto yield = [&](const auto& item) { return Yield(kind, item, kind); };
  switch (kind) {
    case Kind::kReportBlock:
      if (_itemsLeft-- <= 0) return Kind::kNone;
      return yield(rtcp::ReportBlockItem{_packet.U32(), rtcp::ReadReportBlock(_packet)});
    case Kind::kSdesChunk: return _itemsLeft-- > 0 ? ParseSdesChunk() : Kind::kNone;
    case Kind::kNackItem: return yield(rtcp::NackItem{_packet.U16(), _packet.U16()});
    case Kind::kTmmbrItem:
    case Kind::kTmmbnItem: return yield(rtcp::ReadTmmbItem(_packet));
    case Kind::kSliItem: {
      const uint32_t word = _packet.U32();
      return yield(rtcp::SliItem{static_cast<uint16_t>(word >> 19),
                                 static_cast<uint16_t>(word >> 6 & 0x1FFF),
                                 static_cast<uint8_t>(word & 0x3F)});
    }
    case Kind::kRpsiItem: return ParseRpsiItem();
    case Kind::kFirItem:
      return yield(rtcp::FirItem{_packet.U32(), static_cast<uint8_t>(_packet.U32() >> 24)});
    case Kind::kAppItem:
      if (_packet.Remaining() == 0) return Kind::kNone;
      return yield(rtcp::AppItem{_packet.Take(std::min(_packet.Remaining(), kMaxAppItemBytes))});
    default: return Kind::kNone;
  }
}

// Reads chunks until one holds a CNAME.
RtcpItemKind RtcpParser::ParseSdesChunk() {
  while (_packet.Remaining() > 0) {
    const uint32_t ssrc = _packet.U32();
    std::optional<std::span<const uint8_t>> cname;
    // A read past the packet gives 0, which ends the list; Yield then refuses the chunk.
    for (uint8_t type = _packet.U8(); type != rtcp::kSdesEnd; type = _packet.U8()) {
      const std::span<const uint8_t> text = _packet.Take(_packet.U8());
      if (type != rtcp::kSdesCname) continue;
      if (!std::all_of(text.begin(), text.end(), IsSafeCnameCharacter)) return Kind::kNone;
      cname = text;
    }
    _packet.Skip(_packet.Remaining() % rtcp::kWordBytes);
    if (cname) return Yield(Kind::kSdesChunk, rtcp::SdesChunk{ssrc, *cname}, Kind::kSdesChunk);
  }
  return Kind::kNone;
}

RtcpItemKind RtcpParser::ParseRpsiItem() {
  const size_t paddingBits = _packet.U8();
  const uint8_t payloadType = _packet.U8();
  const std::span<const uint8_t> bits = _packet.Take(_packet.Remaining());
  if (bits.size() > kMaxRpsiBytes || paddingBits >= bits.size() * 8) return Kind::kNone;
  return Yield(Kind::kRpsiItem, rtcp::RpsiItem{payloadType, bits, bits.size() * 8 - paddingBits},
               Kind::kNone);
}

}  // namespace kavrel
