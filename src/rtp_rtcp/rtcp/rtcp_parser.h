// Walks a received compound RTCP datagram and yields its contents one item at a time: the head of a
// packet, then the items within it. Unknown and short packets are skipped; a malformed header ends
// the walk. Each of these traces why. It does not allocate, and what it yields may point into the
// datagram.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "platform/byte_io.h"
#include "platform/trace.h"
#include "rtp_rtcp/rtcp/rtcp_format.h"

namespace kavrel {

/// Each is followed by the record that CurrentItem then holds.
enum class RtcpItemKind {
  kNone = 0,
  kReceiverReport = 1,  ///< rtcp::Report
  kSenderReport = 2,    ///< rtcp::Report
  kReportBlock = 3,     ///< rtcp::ReportBlockItem
  kSdes = 4,
  kSdesChunk = 5,     ///< rtcp::SdesChunk
  kBye = 6,           ///< rtcp::Bye
  kNack = 7,          ///< rtcp::Feedback
  kNackItem = 8,      ///< rtcp::NackItem
  kPli = 9,           ///< rtcp::Feedback
  kRpsi = 10,         ///< rtcp::Feedback
  kSli = 11,          ///< rtcp::Feedback
  kSliItem = 12,      ///< rtcp::SliItem
  kTmmbr = 13,        ///< rtcp::Feedback
  kTmmbrItem = 14,    ///< TMMBRTuple
  kTmmbn = 15,        ///< rtcp::Feedback
  kTmmbnItem = 16,    ///< TMMBRTuple
  kFir = 17,          ///< rtcp::Feedback
  kFirItem = 18,      ///< rtcp::FirItem
  kSrRequest = 19,    ///< rtcp::Feedback
  kVoipMetrics = 20,  ///< rtcp::VoipMetricsItem
  kApp = 21,          ///< rtcp::App
  kAppItem = 22,      ///< rtcp::AppItem
  kRpsiItem = 23,     ///< rtcp::RpsiItem
};

namespace rtcp {

struct Report {
  uint32_t senderSSRC;
  uint8_t blockCount;
  RTCPSenderInfo senderInfo;  ///< Of a sender report only.
};

struct ReportBlockItem {
  uint32_t ssrc;
  RTCPReportBlock block;
};

struct SdesChunk {
  uint32_t ssrc;
  std::span<const uint8_t> cname;
};

struct Bye {
  uint32_t ssrc;  ///< The first one.
};

struct Feedback {
  uint32_t senderSSRC;
  uint32_t mediaSSRC;
};

struct NackItem {
  uint16_t packetId;
  uint16_t mask;
};

struct SliItem {
  uint16_t first;
  uint16_t number;
  uint8_t pictureId;
};

struct RpsiItem {
  uint8_t payloadType;
  std::span<const uint8_t> bits;
  size_t validBits;  ///< At least 1.
};

struct FirItem {
  uint32_t ssrc;
  uint8_t sequenceNumber;
};

struct VoipMetricsItem {
  uint32_t ssrc;
  RTCPVoIPMetric metric;
};

struct App {
  uint8_t subType;
  uint32_t name;
};

struct AppItem {
  std::span<const uint8_t> data;  ///< Up to 128 bytes; more follow in further items.
};

}  // namespace rtcp

class RtcpParser {
 public:
  /// Without reduced size (RFC 5506) a datagram must start with a report. `trace` tells why parts
  /// of the datagram are refused, and must outlive the parser.
  RtcpParser(std::span<const uint8_t> datagram, bool reducedSizeEnable, const Tracer& trace);

  bool IsValid() const { return _valid; }

  RtcpItemKind First();
  RtcpItemKind Next();
  RtcpItemKind CurrentKind() const { return _kind; }

  /// `Item` is the record that belongs to the current kind.
  template <typename Item>
  Item CurrentItem() const {
    return std::get<Item>(_item);
  }

  /// From the current position to the end of the datagram.
  size_t BytesLeft() const { return _packet.Remaining() + _packets.Remaining(); }

 private:
  /// Starts the next packet, or says why there is none.
  [[nodiscard]] bool EnterPacket(uint8_t& type, uint8_t& count);
  void EndWalk();

  /// Each of these gives kNone when the packet holds nothing more to yield.
  RtcpItemKind ParsePacketHead(uint8_t type, uint8_t count);
  RtcpItemKind ParseReport(bool senderReport, uint8_t count);
  RtcpItemKind ParseFeedback(uint8_t type, uint8_t format);
  RtcpItemKind ParseExtendedReport();
  RtcpItemKind ParseItem();
  RtcpItemKind ParseSdesChunk();
  RtcpItemKind ParseRpsiItem();

  /// Makes `item` current unless reading it ran past the packet. `next` is what may follow in it.
  template <typename Item>
  RtcpItemKind Yield(RtcpItemKind kind, const Item& item, RtcpItemKind next) {
    _item = item;
    _nextInPacket = next;
    if (_packet.Ok()) return kind;
    TraceCutShort(kind);
    return RtcpItemKind::kNone;
  }
  void TraceCutShort(RtcpItemKind kind) const;

  const Tracer& _trace;
  std::span<const uint8_t> _datagram;
  bool _valid = false;
  ByteReader _packets{std::span<const uint8_t>()};  ///< The packets after the current one.
  ByteReader _packet{std::span<const uint8_t>()};   ///< The rest of the current one.
  RtcpItemKind _nextInPacket = RtcpItemKind::kNone;
  int _itemsLeft = 0;  ///< Of those that the count field announces.

  RtcpItemKind _kind = RtcpItemKind::kNone;
  std::variant<std::monostate, rtcp::Report, rtcp::ReportBlockItem, rtcp::SdesChunk, rtcp::Bye,
               rtcp::Feedback, rtcp::NackItem, rtcp::SliItem, rtcp::RpsiItem, TMMBRTuple,
               rtcp::FirItem, rtcp::VoipMetricsItem, rtcp::App, rtcp::AppItem>
      _item;
};

}  // namespace kavrel
