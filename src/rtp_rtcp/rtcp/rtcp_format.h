// The numbers and field layouts that writing and reading RTCP share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_io.h"
#include "rtp_rtcp/rate_control/tmmbr_set_keeper.h"
#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

/// The contents of an APP packet.
struct RtcpAppData {
  uint8_t subType = 0;
  uint32_t name = 0;
  std::vector<uint8_t> data;
};

namespace rtcp {

/// Every RTCP packet type lies in this range, and RTP payload types that would look like one are
/// not used (RFC 5761, 4).
inline constexpr uint8_t kFirstPacketType = 192;
inline constexpr uint8_t kLastPacketType = 223;
constexpr bool IsPacketType(uint8_t type) {
  return type >= kFirstPacketType && type <= kLastPacketType;
}

/// The types that this side writes and reads.
enum PacketType : uint8_t {
  kSenderReport = 200,
  kReceiverReport = 201,
  kSourceDescription = 202,
  kBye = 203,
  kApp = 204,
  kTransportFeedback = 205,
  kPayloadFeedback = 206,
  kExtendedReport = 207,
};

/// Feedback formats (RFC 4585, 5104 and 6051) stand where other packets have their count.
enum TransportFeedbackFormat : uint8_t { kNack = 1, kTmmbr = 3, kTmmbn = 4, kSrRequest = 5 };
enum PayloadFeedbackFormat : uint8_t { kPli = 1, kSli = 2, kRpsi = 3, kFir = 4 };

inline constexpr size_t kWordBytes = 4;
inline constexpr uint8_t kCountMask = 0x1F;
inline constexpr size_t kMaxCount = kCountMask;
inline constexpr size_t kTmmbItemBytes = 8;

inline constexpr uint8_t kSdesEnd = 0;
inline constexpr uint8_t kSdesCname = 1;

inline constexpr uint8_t kVoipMetricsBlockType = 7;
inline constexpr uint8_t kVoipMetricsBlockWords = 8;

/// A picture id travels in RPSI as groups of 7 bits; ten of them hold any 64-bit id.
inline constexpr int kRpsiGroupBits = 7;
inline constexpr size_t kMaxRpsiGroups = 10;

/// The most packets that one NACK asks for.
inline constexpr size_t kMaxNackListSize = 256;

/// A report block without the SSRC in front of it.
void WriteReportBlock(ByteWriter& writer, const RTCPReportBlock& block);
RTCPReportBlock ReadReportBlock(ByteReader& reader);

/// An item of TMMBR or TMMBN. Values too large for their fields saturate.
void WriteTmmbItem(ByteWriter& writer, const TMMBRTuple& tuple);
TMMBRTuple ReadTmmbItem(ByteReader& reader);

/// The kVoipMetricBytes after the block's header and SSRC.
void WriteVoipMetric(ByteWriter& writer, const RTCPVoIPMetric& metric);
RTCPVoIPMetric ReadVoipMetric(ByteReader& reader);

}  // namespace rtcp
}  // namespace kavrel
