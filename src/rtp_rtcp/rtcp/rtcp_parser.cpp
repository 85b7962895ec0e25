/*
 * Splits a datagram into packets and each packet into a head and its items, using two readers:
 * _packets stands behind the current packet, _packet inside it. Next first asks ParseItem for more
 * of the current packet, then enters further packets until one yields something. The parse methods
 * read without checking each field and hand the result to Yield, which refuses it if the reads ran
 * past the packet. Yield also stores the kind expected next, and that is how ParseItem knows where
 * it stands. First has to be called before Next, and starts the walk again when repeated.
 */
#include "rtp_rtcp/rtcp/rtcp_parser.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

using Kind = RtcpItemKind;

constexpr size_t kMaxAppItemBytes = 128;
constexpr size_t kMaxRpsiBytes = 30;

// Maps a packet type and format to the kind of its head and of the items that repeat behind it. An
// item of kNone means that only the head is yielded.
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

constexpr size_t kPacketHeaderBytes = 4;

// A CNAME ends up in logs and user interfaces.
bool IsSafeCnameCharacter(uint8_t c) { return c >= ' ' && c <= '{' && c != '%' && c != '\\'; }

// Indexed by the value of RtcpItemKind, so a new kind needs its name at the same position. The
// assertion below checks the number of names, not their order.
constexpr const char* kKindNames[] = {
    "nothing",
    "receiver report",
    "sender report",
    "report block",
    "SDES packet",
    "SDES chunk",
    "BYE packet",
    "NACK",
    "NACK item",
    "PLI",
    "RPSI",
    "SLI",
    "SLI item",
    "TMMBR",
    "TMMBR item",
    "TMMBN",
    "TMMBN item",
    "FIR",
    "FIR item",
    "SR request",
    "VoIP metrics block",
    "APP packet",
    "APP item",
    "RPSI item",
};
static_assert(std::size(kKindNames) == static_cast<size_t>(Kind::kRpsiItem) + 1);

const char* KindName(Kind kind) { return kKindNames[static_cast<size_t>(kind)]; }

}  // namespace

RtcpParser::RtcpParser(std::span<const uint8_t> datagram, bool reducedSizeEnable,
                       const Tracer& trace)
    : _trace(trace), _datagram(datagram) {
  ByteReader header(datagram);
  const uint8_t flags = header.U8();
  const uint8_t type = header.U8();
  const bool report = type == rtcp::kSenderReport || type == rtcp::kReceiverReport;
  // Tested first, because the flags and the type mean nothing when the datagram has fewer than
  // four bytes.
  if (!header.Skip(2)) {
    _trace.Debug("RTCP: a datagram of %zu bytes, too short for a header", datagram.size());
  } else if ((flags & kRtpVersionMask) != kRtpVersion2) {
    _trace.Debug("RTCP: a datagram of version %d, not 2", flags >> 6);
  } else if (!reducedSizeEnable && !report) {
    _trace.Debug("RTCP: a datagram that begins with packet type %u, not a report", type);
  } else {
    _valid = true;
  }
}

RtcpItemKind RtcpParser::First() {
  // An invalid datagram is walked as an empty one, so Next gives kNone at once.
  _packets = ByteReader(_datagram.first(_valid ? _datagram.size() : 0));
  _nextInPacket = Kind::kNone;
  return Next();
}

RtcpItemKind RtcpParser::Next() {
  _kind = ParseItem();
  // Giving up on a packet needs no cleanup, since _packets is already behind it. _nextInPacket may
  // be stale during this loop, but the loop is left only after a successful Yield or EndWalk, and
  // both set it.
  while (_kind == Kind::kNone) {
    uint8_t type = 0;
    uint8_t count = 0;
    if (!EnterPacket(type, count)) {
      EndWalk();
      break;
    }
    _kind = ParsePacketHead(type, count);
  }
  return _kind;
}

bool RtcpParser::EnterPacket(uint8_t& type, uint8_t& count) {
  const size_t left = _packets.Remaining();
  // This is the regular end of the datagram, so it is not traced.
  if (left == 0) return false;
  const uint8_t flags = _packets.U8();
  type = _packets.U8();
  count = flags & rtcp::kCountMask;
  // The length field counts the words after the header: 6 means a body of 24 bytes and a packet of
  // 28.
  const size_t bytes = rtcp::kWordBytes * _packets.U16();
  _packet = ByteReader(_packets.Take(bytes));
  if (left < kPacketHeaderBytes) {
    _trace.Debug("RTCP: %zu bytes after the last packet, too few for a header", left);
    return false;
  }
  if ((flags & kRtpVersionMask) != kRtpVersion2) {
    _trace.Debug("RTCP: a packet of version %d, not 2", flags >> 6);
    return false;
  }
  // A length that reaches past the datagram shows here, because Take has then failed.
  if (!_packets.Ok()) {
    _trace.Debug("RTCP: packet type %u announces %zu bytes, but %zu are left", type,
                 kPacketHeaderBytes + bytes, left);
    return false;
  }
  return true;
}

void RtcpParser::TraceCutShort(Kind kind) const {
  _trace.Debug("RTCP: the %s is cut short", KindName(kind));
}

void RtcpParser::EndWalk() {
  // With both readers empty, BytesLeft gives 0 and further calls of Next keep giving kNone.
  _packet = _packets = ByteReader(_datagram.last(0));
  _nextInPacket = Kind::kNone;
}

RtcpItemKind RtcpParser::ParsePacketHead(uint8_t type, uint8_t count) {
  // Only report blocks and SDES chunks use this. In feedback and APP packets the field holds a
  // format or subtype, and their items end with the packet's bytes.
  _itemsLeft = count;
  switch (type) {
    case rtcp::kSenderReport:
    case rtcp::kReceiverReport: return ParseReport(type == rtcp::kSenderReport, count);
    case rtcp::kSourceDescription:
      if (_packet.Remaining() == 0) {
        _trace.Debug("RTCP: an SDES packet without chunks");
        return Kind::kNone;
      }
      return Yield(Kind::kSdes, std::monostate{}, Kind::kSdesChunk);
    case rtcp::kBye:
      if (count == 0) {
        _trace.Debug("RTCP: a BYE packet without sources");
        return Kind::kNone;
      }
      // Nothing may follow in this packet, so further sources and a reason text are passed over
      // when the next packet is entered.
      return Yield(Kind::kBye, rtcp::Bye{_packet.U32()}, Kind::kNone);
    case rtcp::kApp:
      _packet.Skip(4);  // the sender's SSRC
      return Yield(Kind::kApp, rtcp::App{count, _packet.U32()}, Kind::kAppItem);
    case rtcp::kTransportFeedback:
    case rtcp::kPayloadFeedback: return ParseFeedback(type, count);
    case rtcp::kExtendedReport: return ParseExtendedReport();
    default: {
      _trace.Debug("RTCP: packet type %u skipped", type);
      return Kind::kNone;
    }
  }
}

RtcpItemKind RtcpParser::ParseReport(bool senderReport, uint8_t count) {
  rtcp::Report report{_packet.U32(), count, {}};
  if (senderReport) {
    report.senderInfo = {_packet.U32(), _packet.U32(), _packet.U32(), _packet.U32(), _packet.U32()};
  }
  const Kind kind = senderReport ? Kind::kSenderReport : Kind::kReceiverReport;
  // The body needs 4 bytes in a receiver report and 4 + 5 * 4 = 24 in a sender report. Report
  // blocks are checked later, one by one, and a short one ends only its own packet.
  if (_packet.Ok()) return Yield(kind, report, Kind::kReportBlock);
  // What follows a broken report cannot be trusted either.
  _trace.Debug("RTCP: the %s is cut short, and so is the datagram", KindName(kind));
  EndWalk();
  return Kind::kNone;
}

RtcpItemKind RtcpParser::ParseFeedback(uint8_t type, uint8_t format) {
  for (const FeedbackLayout& layout : kFeedbackLayouts) {
    if (layout.type == type && layout.format == format) {
      return Yield(layout.head, rtcp::Feedback{_packet.U32(), _packet.U32()}, layout.item);
    }
  }
  _trace.Debug("RTCP: feedback packet type %u with format %u skipped", type, format);
  return Kind::kNone;
}

// Only the first block is looked at.
RtcpItemKind RtcpParser::ParseExtendedReport() {
  _packet.Skip(4);  // the originator's SSRC
  const uint8_t blockType = _packet.U8();
  const uint8_t reserved = _packet.U8();
  const uint8_t words = _packet.U16() & 0xFF;
  // One check covers the skip and the three reads above it.
  if (!_packet.Ok()) {
    _trace.Debug("RTCP: an XR packet without a block");
    return Kind::kNone;
  }
  if (blockType != rtcp::kVoipMetricsBlockType || reserved != 0 ||
      words != rtcp::kVoipMetricsBlockWords) {
    _trace.Debug("RTCP: an XR packet skipped, whose first block has type %u and %u words",
                 blockType, words);
    return Kind::kNone;
  }
  return Yield(Kind::kVoipMetrics,
               rtcp::VoipMetricsItem{_packet.U32(), rtcp::ReadVoipMetric(_packet)}, Kind::kNone);
}

RtcpItemKind RtcpParser::ParseItem() {
  const Kind kind = _nextInPacket;
  // Passing the same kind as the next one makes the item repeat until a check in this method ends
  // the list.
  const auto yield = [&](const auto& item) { return Yield(kind, item, kind); };
  // These repeat to the end of their packet.
  const bool listed = kind == Kind::kNackItem || kind == Kind::kTmmbrItem ||
                      kind == Kind::kTmmbnItem || kind == Kind::kSliItem || kind == Kind::kFirItem;
  // A list that ends exactly with its packet stops here without a trace. If 2 bytes are left of a
  // 4-byte NACK item, the read runs past the end and Yield reports it as cut short.
  if (listed && _packet.Remaining() == 0) return Kind::kNone;
  switch (kind) {
    case Kind::kReportBlock:
      if (_itemsLeft-- <= 0) return Kind::kNone;
      return yield(rtcp::ReportBlockItem{_packet.U32(), rtcp::ReadReportBlock(_packet)});
    case Kind::kSdesChunk: return _itemsLeft-- > 0 ? ParseSdesChunk() : Kind::kNone;
    case Kind::kNackItem: return yield(rtcp::NackItem{_packet.U16(), _packet.U16()});
    case Kind::kTmmbrItem:
    case Kind::kTmmbnItem: return yield(rtcp::ReadTmmbItem(_packet));
    case Kind::kSliItem: {
      // The word holds 13, 13 and 6 bits: 0x00180085 gives first 3, number 2 and picture id 5.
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
      // 300 bytes come out as items of 128, 128 and 44 bytes. A packet without data yields only
      // its head.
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
      // One refused character gives up the rest of the packet, including the chunks after this
      // one.
      const auto unsafe = std::find_if_not(text.begin(), text.end(), IsSafeCnameCharacter);
      if (unsafe != text.end()) {
        _trace.Debug("RTCP: a CNAME with the character 0x%02x", *unsafe);
        return Kind::kNone;
      }
      cname = text;
    }
    // Skips the padding up to the next word. The body is a whole number of words, so the bytes
    // left tell the distance: a 6-byte name in a 16-byte body has used 4 + 1 + 1 + 6 + 1 = 13, and
    // the 3 left are skipped.
    _packet.Skip(_packet.Remaining() % rtcp::kWordBytes);
    if (cname) return Yield(Kind::kSdesChunk, rtcp::SdesChunk{ssrc, *cname}, Kind::kSdesChunk);
  }
  // Without a CNAME no Yield has checked the reads, so a chunk that ran past the packet is traced
  // here.
  if (!_packet.Ok()) TraceCutShort(Kind::kSdesChunk);
  return Kind::kNone;
}

RtcpItemKind RtcpParser::ParseRpsiItem() {
  const size_t paddingBits = _packet.U8();
  const uint8_t payloadType = _packet.U8();
  const std::span<const uint8_t> bits = _packet.Take(_packet.Remaining());
  // The second test also refuses an empty bit string, as 0 >= 0, and keeps the subtraction below
  // from wrapping. Six bytes with 8 bits of padding leave 40 valid bits.
  if (bits.size() > kMaxRpsiBytes || paddingBits >= bits.size() * 8) {
    _trace.Debug("RTCP: an RPSI item of %zu bytes with %zu bits of padding", bits.size(),
                 paddingBits);
    return Kind::kNone;
  }
  return Yield(Kind::kRpsiItem, rtcp::RpsiItem{payloadType, bits, bits.size() * 8 - paddingBits},
               Kind::kNone);
}

}  // namespace kavrel
