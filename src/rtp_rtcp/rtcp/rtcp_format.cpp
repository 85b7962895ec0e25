/*
 * Encodes and decodes RTCP fields, each writer paired with a reader that takes the fields in the
 * same order. The VoIP metric pair shares one field list, so its two directions cannot drift
 * apart. The readers do not check for the end of the data; their caller has to ask the ByteReader
 * afterwards.
 */
#include "rtp_rtcp/rtcp/rtcp_format.h"

#include <algorithm>
#include <cmath>

#include "platform/wrapping.h"

namespace kavrel::rtcp {
namespace {

// The second word of a TMMBR item is exponent (6 bits), mantissa (17) and overhead (9).
constexpr int kExponentShift = 26;
constexpr int kMantissaShift = 9;
constexpr uint32_t kMaxMantissa = 0x1FFFF;
constexpr uint32_t kMaxOverhead = 0x1FF;

// Visits the fields in wire order (RFC 3611, 4.7).
template <typename Metric, typename Visitor>
void ForEachField(Metric& m, Visitor visit) {
  // Holds the place of the reserved byte, which is written as 0 and is read but dropped.
  uint8_t reserved = 0;
  const auto each = [&](auto&... fields) { (visit(fields), ...); };
  each(m.lossRate, m.discardRate, m.burstDensity, m.gapDensity, m.burstDuration, m.gapDuration,
       m.roundTripDelay, m.endSystemDelay, m.signalLevel, m.noiseLevel, m.RERL, m.Gmin, m.Rfactor,
       m.extRfactor, m.MOSLQ, m.MOSCQ, m.RXconfig, reserved, m.JBnominal, m.JBmax, m.JBabsMax);
}

}  // namespace

void WriteReportBlock(ByteWriter& writer, const RTCPReportBlock& block) {
  writer.U8(block.fractionLost);
  writer.U24(block.cumulativeLost);
  writer.U32(block.extendedHighSeqNum);
  writer.U32(block.jitter);
  writer.U32(block.lastSR);
  writer.U32(block.delaySinceLastSR);
}

RTCPReportBlock ReadReportBlock(ByteReader& reader) {
  // Braces evaluate the reads from left to right, as the wire order needs; the arguments of a
  // plain call have no fixed order.
  return {reader.U8(), reader.U24(), reader.U32(), reader.U32(), reader.U32(), reader.U32()};
}

void WriteTmmbItem(ByteWriter& writer, const TMMBRTuple& tuple) {
  const uint64_t bitrateBps = uint64_t{tuple.bitrateKbit} * 1000;
  // 300 kbit/s is 300000, above 131071 and 262142 but not 524284, so the exponent is 2 and the
  // mantissa 75000. Bits shifted out are lost, which rounds the rate down.
  uint32_t exponent = 0;
  while (bitrateBps > uint64_t{kMaxMantissa} << exponent) ++exponent;
  const auto mantissa = static_cast<uint32_t>(bitrateBps >> exponent);
  writer.U32(tuple.ssrc);
  writer.U32(exponent << kExponentShift | mantissa << kMantissaShift |
             std::min(tuple.overhead, kMaxOverhead));
}

TMMBRTuple ReadTmmbItem(ByteReader& reader) {
  const uint32_t ssrc = reader.U32();
  const uint32_t word = reader.U32();
  // A 6-bit exponent can take the value beyond 64 bits, so it is scaled as a double and saturated
  // afterwards.
  const double bitrateBps = std::ldexp(static_cast<double>(word >> kMantissaShift & kMaxMantissa),
                                       static_cast<int>(word >> kExponentShift));
  return {SaturateTo<uint32_t>(bitrateBps / 1000), word & kMaxOverhead, ssrc};
}

void WriteVoipMetric(ByteWriter& writer, const RTCPVoIPMetric& metric) {
  // The size of the struct's field picks its width on the wire, so changing a field's type changes
  // the format.
  ForEachField(metric,
               [&](auto field) { sizeof field == 1 ? writer.U8(field) : writer.U16(field); });
}

RTCPVoIPMetric ReadVoipMetric(ByteReader& reader) {
  RTCPVoIPMetric metric;
  ForEachField(metric, [&]<typename Field>(Field& field) {
    field = static_cast<Field>(sizeof field == 1 ? reader.U8() : reader.U16());
  });
  return metric;
}

}  // namespace kavrel::rtcp
