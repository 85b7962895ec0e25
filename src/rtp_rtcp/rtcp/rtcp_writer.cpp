#include "rtp_rtcp/rtcp/rtcp_writer.h"

#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

using namespace rtcp;

constexpr size_t kMaxNackItems = 253;
constexpr int kNackItemSpan = 16;

// Every macroblock from the first: the SLI fields "first" (13 bits) and "number" (13 bits).
constexpr uint32_t kSliWholePicture = 0x7FFC0;
constexpr uint32_t kSliPictureIdMask = 0x3F;

// Takes from `numbers` those after `packetId` that the mask of its NACK item can name.
uint16_t TakeNackMask(uint16_t packetId, std::span<const uint16_t>& numbers) {
  const auto end = WrapTo<uint16_t>(packetId + kNackItemSpan);
  uint16_t mask = 0;
  for (; !numbers.empty(); numbers = numbers.subspan(1)) {
    const auto distance = WrapTo<uint16_t>(numbers.front() - packetId);
    if (distance == 0) continue;
    if (distance >= kNackItemSpan || numbers.front() >= end) break;
    mask |= 1 << (distance - 1);
  }
  return mask;
}

}  // namespace

void RtcpWriter::Begin(PacketType type) {
  _packetStart = _writer.Position();
  _writer.Zeros(1);
  _writer.U8(type);
  _writer.Zeros(2);
}

void RtcpWriter::BeginFeedback(PacketType type, uint32_t mediaSSRC) {
  Begin(type);
  _writer.U32(_ssrc);
  _writer.U32(mediaSSRC);
}

void RtcpWriter::End(size_t count, const char* step) {
  if (!_writer.Ok() && !_overflow) _overflow = step;
  if (_overflow) {
    _writer.Truncate(_packetStart);
    return;
  }
  const std::span<uint8_t> packet = _writer.Written().subspan(_packetStart);
  ByteWriter header(packet);
  header.U8(kRtpVersion2 | static_cast<uint32_t>(count));
  header.Skip(1);
  header.U16(static_cast<uint32_t>(packet.size() / kWordBytes - 1));
}

void RtcpWriter::BuildReport(const std::optional<RTCPSenderInfo>& senderInfo,
                             const std::optional<RTCPReportBlock>& ownBlock,
                             const ReportBlockMap& others) {
  Begin(senderInfo ? kSenderReport : kReceiverReport);
  _writer.U32(_ssrc);
  if (senderInfo) {
    _writer.U32(senderInfo->ntpSeconds);
    _writer.U32(senderInfo->ntpFraction);
    _writer.U32(senderInfo->rtpTimestamp);
    _writer.U32(senderInfo->packetCount);
    _writer.U32(senderInfo->octetCount);
  }
  const bool senderInfoFits = !senderInfo || _writer.Ok();
  size_t count = 0;
  const auto add = [&](uint32_t ssrc, const RTCPReportBlock& block) {
    if (count == kMaxCount) return;
    ++count;
    _writer.U32(ssrc);
    WriteReportBlock(_writer, block);
  };
  if (ownBlock) add(_remoteSSRC, *ownBlock);
  for (const auto& [ssrc, block] : others) add(ssrc, block);
  End(count,
      senderInfoFits ? "kavrel::RTCPSender::AddReportBlocks" : "kavrel::RTCPSender::BuildSR");
}

bool RtcpWriter::WriteCnameChunk(uint32_t ssrc, std::string_view cname) {
  _writer.U32(ssrc);
  _writer.U8(kSdesCname);
  _writer.U8(static_cast<uint32_t>(cname.size()));
  _writer.Bytes(AsBytes(cname.data(), std::ssize(cname)));
  // At least one zero ends the list of items.
  _writer.Zeros(kWordBytes - _writer.Position() % kWordBytes);
  return _writer.Ok();
}

void RtcpWriter::BuildSDES(std::string_view cname, const CnameMap& mixed) {
  Begin(kSourceDescription);
  size_t count = 1;
  if (WriteCnameChunk(_ssrc, cname)) {
    for (const auto& [ssrc, name] : mixed) {
      const size_t chunkStart = _writer.Position();
      if (WriteCnameChunk(ssrc, name)) {
        ++count;
      } else {
        _writer.Truncate(chunkStart);
      }
    }
  }
  End(count, "kavrel::RTCPSender::BuildSDEC");
}

void RtcpWriter::BuildBYE(std::span<const uint32_t> csrcs) {
  Begin(kBye);
  _writer.U32(_ssrc);
  for (const uint32_t csrc : csrcs) _writer.U32(csrc);
  End(1 + csrcs.size(), "kavrel::RTCPSender::BuildBYE");
}

void RtcpWriter::BuildAPP(const RtcpAppData& app) {
  Begin(kApp);
  _writer.U32(_ssrc);
  _writer.U32(app.name);
  _writer.Bytes(app.data);
  End(app.subType, "kavrel::RTCPSender::BuildAPP");
}

void RtcpWriter::BuildPLI() {
  BeginFeedback(kPayloadFeedback, _remoteSSRC);
  End(kPli, "kavrel::RTCPSender::BuildPLI");
}

void RtcpWriter::BuildFIR(uint8_t sequenceNumber) {
  BeginFeedback(kPayloadFeedback, 0);
  _writer.U32(_remoteSSRC);
  _writer.U8(sequenceNumber);
  _writer.Zeros(3);
  End(kFir, "kavrel::RTCPSender::BuildFIR");
}

void RtcpWriter::BuildSLI(uint64_t pictureId) {
  BeginFeedback(kPayloadFeedback, _remoteSSRC);
  _writer.U32(kSliWholePicture | static_cast<uint32_t>(pictureId & kSliPictureIdMask));
  End(kSli, "kavrel::RTCPSender::BuildSLI");
}

void RtcpWriter::BuildRPSI(uint64_t pictureId, uint8_t payloadType) {
  constexpr uint8_t kMoreBit = 0x80;
  size_t groups = 1;
  while (groups < kMaxRpsiGroups && pictureId >> (kRpsiGroupBits * groups) != 0) ++groups;
  const size_t paddingBytes = (kWordBytes - (2 + groups) % kWordBytes) % kWordBytes;

  BeginFeedback(kPayloadFeedback, _remoteSSRC);
  _writer.U8(static_cast<uint32_t>(8 * paddingBytes));
  _writer.U8(payloadType);
  while (groups-- > 0) {
    const auto bits = WrapTo<uint8_t>(pictureId >> (kRpsiGroupBits * groups));
    _writer.U8(groups > 0 ? bits | kMoreBit : bits & ~kMoreBit);
  }
  _writer.Zeros(paddingBytes);
  End(kRpsi, "kavrel::RTCPSender::BuildRPSI");
}

void RtcpWriter::BuildTMMBR(uint32_t bitrateKbit, uint32_t overhead) {
  BeginFeedback(kTransportFeedback, 0);
  WriteTmmbItem(_writer, {bitrateKbit, overhead, _remoteSSRC});
  End(kTmmbr, "kavrel::RTCPSender::BuildTMMBR");
}

void RtcpWriter::BuildTMMBN(const TMMBRTupleSet& boundingSet) {
  BeginFeedback(kTransportFeedback, 0);
  for (const TMMBRTuple& tuple : boundingSet) WriteTmmbItem(_writer, tuple);
  End(kTmmbn, "kavrel::RTCPSender::BuildTMMBN");
}

void RtcpWriter::BuildNACK(std::span<const uint16_t> sequenceNumbers) {
  if (sequenceNumbers.empty()) return;
  BeginFeedback(kTransportFeedback, _remoteSSRC);
  size_t items = 0;
  do {
    const uint16_t packetId = sequenceNumbers.front();
    _writer.U16(packetId);
    _writer.U16(TakeNackMask(packetId, sequenceNumbers));
  } while (!sequenceNumbers.empty() && ++items < kMaxNackItems && _writer.Remaining() > 0);
  End(kNack, "kavrel::RTCPSender::BuildNACK");
}

void RtcpWriter::BuildVoIPMetric(const RTCPVoIPMetric& metric) {
  Begin(kExtendedReport);
  _writer.U32(_ssrc);
  _writer.U8(kVoipMetricsBlockType);
  _writer.Zeros(1);
  _writer.U16(kVoipMetricsBlockWords);
  _writer.U32(_remoteSSRC);
  WriteVoipMetric(_writer, metric);
  End(0, "kavrel::RTCPSender::BuildVoIPMetric");
}

}  // namespace kavrel
