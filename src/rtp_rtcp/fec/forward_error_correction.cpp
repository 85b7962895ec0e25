/*
 * Makes XOR parity packets for a frame and uses them to restore lost media packets. Sending keeps
 * no state: GenerateFEC checks the frame, gets one mask per FEC packet and adds up the packets
 * that the mask names. Receiving gathers a frame in two queues, which DecodeFEC works on: a
 * pending FEC packet waits until at most one of its media packets is missing. Received and
 * recovered packets alike go through Insert, which keeps them in sequence order and free of
 * duplicates. ReleaseFrame has to come before the packets of the next frame, because nothing here
 * tells frames apart.
 */
#include "rtp_rtcp/fec/forward_error_correction.h"

#include <algorithm>
#include <iterator>

#include "platform/wrapping.h"
#include "rtp_rtcp/fec/packet_masks.h"
#include "rtp_rtcp/rtp/rtp_header.h"
#include "rtp_rtcp/rtp/rtp_utility.h"

namespace kavrel {
namespace {

constexpr const char* kGenerateFunction = "kavrel::ForwardErrorCorrection::GenerateFEC";

// Turns the parity of all but one packet into that one. Nothing when the result cannot be right.
std::optional<Packet> Rebuild(const Parity& parity, size_t protectionLength,
                              uint16_t sequenceNumber, uint32_t ssrc, const Tracer& trace) {
  const size_t size = kRtpFixedHeaderBytes + parity.length;
  // A length beyond the protected bytes would take in data that the parity never covered. The
  // check also bounds the read of parity.body below, which is at least protectionLength long.
  if (parity.length > protectionLength) {
    trace.Debug("ULPFEC: packet %u would be recovered with %u bytes, but %zu are protected",
                sequenceNumber, parity.length, protectionLength);
    return std::nullopt;
  }
  if (size > kMaxPacketBytes) {
    trace.Debug("ULPFEC: packet %u would be recovered with %zu bytes", sequenceNumber, size);
    return std::nullopt;
  }

  Packet packet(size);
  ByteWriter writer(packet);
  writer.U16(parity.flagsAndType);
  writer.U16(sequenceNumber);
  writer.U32(parity.timestamp);
  writer.U32(ssrc);
  writer.Bytes(std::span(parity.body).first(parity.length));
  // In the FEC header these two bits held E and L, so their XOR says nothing about the version.
  packet[0] = (packet[0] & ~kRtpVersionMask) | kRtpVersion2;

  RTPHeaderInfo info;
  if (!RtpHeaderParser(packet, trace).Parse(info)) return std::nullopt;
  if (!PaddingFits(info.header, size)) {
    trace.Debug("ULPFEC: packet %u recovered with a header of %u and padding of %u in %zu bytes",
                sequenceNumber, info.header.headerLength, info.header.paddingLength, size);
    return std::nullopt;
  }
  return packet;
}

}  // namespace

// ---- Sending ----

int32_t ForwardErrorCorrection::GenerateFEC(std::span<const Packet> mediaPackets,
                                            FecProtection protection, int32_t importantPackets,
                                            std::vector<Packet>& fecPackets) const {
  if (!fecPackets.empty()) return _trace.Fail("%s FEC packet list is not empty", kGenerateFunction);
  if (CheckFrame(mediaPackets, importantPackets) != 0) return -1;

  const size_t mediaCount = mediaPackets.size();
  // Rounds to the nearest count: 10 packets at a rate of 64 give (640 + 128) >> 8 = 3, while 1
  // packet gives 0 and gets no FEC. As the rate stays below 256, the result never exceeds
  // mediaCount.
  const size_t fecCount = (mediaCount * protection.codeRate + 128) >> 8;
  if (fecCount == 0) return 0;
  for (const PacketMask mask :
       GeneratePacketMasks(mediaCount, fecCount, importantPackets, protection.unequal)) {
    FecPacket fec{SequenceNumberOf(mediaPackets.front()), mask, {}};
    for (size_t i = 0; i < mediaCount; ++i) {
      if (mask & MaskBit(i)) fec.parity.Add(mediaPackets[i]);
    }
    fecPackets.push_back(fec.Serialize(mediaCount));
  }
  return 0;
}

int32_t ForwardErrorCorrection::CheckFrame(std::span<const Packet> mediaPackets,
                                           int32_t importantPackets) const {
  const int count = static_cast<int>(mediaPackets.size());
  if (count == 0) return _trace.Fail("%s media packet list is empty", kGenerateFunction);
  if (mediaPackets.size() > kMaxProtectedPackets) {
    return _trace.Fail("%s can only protect %d media packets per frame; %d requested",
                       kGenerateFunction, int{kMaxProtectedPackets}, count);
  }
  if (importantPackets > count) {
    return _trace.Fail("Number of important packets (%d) greater than number of media packets (%d)",
                       importantPackets, count);
  }
  if (importantPackets < 0) {
    return _trace.Fail("Number of important packets (%d) less than zero", importantPackets);
  }
  for (const Packet& packet : mediaPackets) {
    const int bytes = static_cast<int>(packet.size());
    // Parity::Add needs the fixed header to be there.
    if (packet.size() < kRtpFixedHeaderBytes) {
      return _trace.Fail("%s media packet (%d bytes) is smaller than RTP header", kGenerateFunction,
                         bytes);
    }
    if (packet.size() + PacketOverhead() + kUdpIpv4OverheadBytes > kMaxPacketBytes) {
      return _trace.Fail("%s media packet (%d bytes) with overhead is larger than MTU (%d bytes)",
                         kGenerateFunction, bytes, int{kMaxPacketBytes});
    }
  }
  return 0;
}

// ---- Receiving ----

void ForwardErrorCorrection::AddMediaPacket(Packet packet) {
  Insert(std::move(packet), /*recovered=*/false);
}

void ForwardErrorCorrection::AddFecPacket(std::span<const uint8_t> data, uint16_t sequenceNumber,
                                          uint32_t ssrc) {
  const auto same = [&](const PendingFec& fec) { return fec.sequenceNumber == sequenceNumber; };
  if (std::any_of(_pendingFec.begin(), _pendingFec.end(), same)) return;
  std::optional<FecPacket> packet = FecPacket::Parse(data);
  if (!packet) {
    _trace.Debug("ULPFEC: FEC packet %u of %zu bytes is cut short", sequenceNumber, data.size());
    return;
  }
  // Stored even if the mask is empty: the packet still tells where the frame starts.
  _seqNumBase = packet->sequenceNumberBase;
  if (packet->mask == 0) return;
  if (_pendingFec.size() == kMaxPendingFecPackets) _pendingFec.pop_front();
  _pendingFec.push_back({sequenceNumber, ssrc, std::move(*packet)});
}

bool ForwardErrorCorrection::DecodeFEC(uint16_t lastFecSeqNum) {
  // One recovered packet may be all that another FEC packet was waiting for.
  size_t held = 0;
  do {
    held = _mediaPackets.size();
    // An FEC packet is dropped once it has been used or is no longer needed. Say 12 is held, A
    // covers 10 and 11, and B covers 11 and 12: the first pass gets 11 from B, the second gets 10
    // from A, and the third adds nothing and ends the loop.
    std::erase_if(_pendingFec, [this](const PendingFec& fec) { return TryToUse(fec); });
  } while (_mediaPackets.size() != held);

  uint16_t expected = _seqNumBase.value_or(WrapTo<uint16_t>(lastFecSeqNum + 1));
  // Complete means marked and without a gap from the expected start. With a start of 100, packets
  // 100 and 102 fail at 102, because 101 is expected. The counter wraps from 65535 to 0 like the
  // sequence numbers.
  return _lastMediaPacketMarked &&
         std::all_of(_mediaPackets.begin(), _mediaPackets.end(),
                     [&](const Packet& packet) { return SequenceNumberOf(packet) == expected++; });
}

// Recovers the one packet that is missing. Returns false while more than one is.
bool ForwardErrorCorrection::TryToUse(const PendingFec& fec) {
  std::array<const Packet*, kMaxProtectedPackets> present{};
  std::optional<uint16_t> missing;
  for (size_t i = 0; i < kMaxProtectedPackets; ++i) {
    if (!(fec.packet.mask & MaskBit(i))) continue;
    const auto sequenceNumber = WrapTo<uint16_t>(fec.packet.sequenceNumberBase + i);
    present[i] = FindMedia(sequenceNumber);
    if (present[i]) continue;
    if (missing) return false;
    missing = sequenceNumber;
  }
  if (!missing) return true;

  Parity parity = fec.packet.parity;
  for (const Packet* packet : present) {
    if (packet) parity.Add(*packet);
  }
  // The size comes from the untouched FEC packet, since Add may have lengthened the copy to fit a
  // longer media packet.
  if (auto packet = Rebuild(parity, fec.packet.parity.body.size(), *missing, fec.ssrc, _trace)) {
    Insert(std::move(*packet), /*recovered=*/true);
  }
  // Also true when Rebuild failed: another try would get the same result, so the FEC packet is
  // dropped.
  return true;
}

// Where that packet stands or belongs. Hostile numbers spread around the whole circle have no
// order; the search then still ends, at some place in the list.
std::deque<Packet>::iterator ForwardErrorCorrection::PositionOf(uint16_t sequenceNumber) {
  // With 65534, 65535 and 1 held, number 0 is newer than the first two and goes before 1.
  return std::partition_point(_mediaPackets.begin(), _mediaPackets.end(), [&](const Packet& held) {
    return IsNewerSequenceNumber(sequenceNumber, SequenceNumberOf(held));
  });
}

const Packet* ForwardErrorCorrection::FindMedia(uint16_t sequenceNumber) {
  const auto position = PositionOf(sequenceNumber);
  const bool found =
      position != _mediaPackets.end() && SequenceNumberOf(*position) == sequenceNumber;
  return found ? &*position : nullptr;
}

void ForwardErrorCorrection::Insert(Packet packet, bool recovered) {
  const uint16_t sequenceNumber = SequenceNumberOf(packet);
  // Duplicates leave before the marker check, or a repeated last packet would be traced as a
  // second marker.
  if (FindMedia(sequenceNumber)) return;
  if (packet[1] & kRtpMarkerBit) {
    if (_lastMediaPacketMarked) {
      _trace.Warning(recovered
                         ? "%s recovered media packet contains a marker bit, but the last media "
                           "packet in this frame has already been marked"
                         : "%s last media packet marked more than once per frame",
                     "kavrel::ForwardErrorCorrection::DecodeFEC");
    }
    _lastMediaPacketMarked = true;
  }
  _mediaPackets.insert(PositionOf(sequenceNumber), std::move(packet));
}

void ForwardErrorCorrection::ReleaseFrame(std::vector<Packet>& released) {
  std::move(_mediaPackets.begin(), _mediaPackets.end(), std::back_inserter(released));
  _mediaPackets.clear();
  _pendingFec.clear();
  _seqNumBase.reset();
  _lastMediaPacketMarked = false;
}

void ForwardErrorCorrection::ReleaseExcess(std::vector<Packet>& released) {
  // Only media packets leave; the pending FEC packets, the start and the marker stay, as the frame
  // goes on.
  for (; _mediaPackets.size() > kMaxHeldMediaPackets; _mediaPackets.pop_front()) {
    released.push_back(std::move(_mediaPackets.front()));
  }
}

}  // namespace kavrel
