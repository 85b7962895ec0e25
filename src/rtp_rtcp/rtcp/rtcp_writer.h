// Composes one compound RTCP datagram. The first message that does not fit is left out whole, and
// so is everything after it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_io.h"
#include "rtp_rtcp/rtcp/rtcp_format.h"

namespace kavrel {

using ReportBlockMap = std::map<uint32_t, RTCPReportBlock>;
using CnameMap = std::map<uint32_t, std::string>;

class RtcpWriter {
 public:
  /// Feedback and our own report block are about `remoteSSRC`.
  RtcpWriter(uint32_t ssrc, uint32_t remoteSSRC) : _ssrc(ssrc), _remoteSSRC(remoteSSRC) {}
  RtcpWriter(const RtcpWriter&) = delete;
  RtcpWriter& operator=(const RtcpWriter&) = delete;

  /// A sender report when there is sender information, else a receiver report. Of 32 blocks the
  /// last is left out.
  void BuildReport(const std::optional<RTCPSenderInfo>& senderInfo,
                   const std::optional<RTCPReportBlock>& ownBlock, const ReportBlockMap& others);
  /// Leaves out the mixed names that do not fit.
  void BuildSDES(std::string_view cname, const CnameMap& mixed);
  void BuildBYE(std::span<const uint32_t> csrcs);
  void BuildAPP(const RtcpAppData& app);
  void BuildPLI();
  void BuildFIR(uint8_t sequenceNumber);
  void BuildSLI(uint64_t pictureId);
  void BuildRPSI(uint64_t pictureId, uint8_t payloadType);
  void BuildTMMBR(uint32_t bitrateKbit, uint32_t overhead);
  void BuildTMMBN(const TMMBRTupleSet& boundingSet);
  /// The numbers are in ascending order. Writes the items that fit.
  void BuildNACK(std::span<const uint16_t> sequenceNumbers);
  void BuildVoIPMetric(const RTCPVoIPMetric& metric);

  std::span<const uint8_t> Datagram() const { return _writer.Written(); }

  /// The qualified name of the step that ran out of room, or null.
  const char* Overflow() const { return _overflow; }

 private:
  void Begin(rtcp::PacketType type);
  void BeginFeedback(rtcp::PacketType type, uint32_t mediaSSRC);
  /// Fills in the header, or takes the packet back. `count` may also be a format or a subtype.
  void End(size_t count, const char* step);
  [[nodiscard]] bool WriteCnameChunk(uint32_t ssrc, std::string_view cname);

  const uint32_t _ssrc;
  const uint32_t _remoteSSRC;
  std::array<uint8_t, kMaxPacketBytes - rtcp::kWordBytes> _buffer;
  ByteWriter _writer{_buffer};
  size_t _packetStart = 0;
  const char* _overflow = nullptr;
};

}  // namespace kavrel
