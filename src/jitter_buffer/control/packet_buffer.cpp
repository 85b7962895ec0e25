/*
 * Keeps received payloads in order of arrival and hands them out in order of timestamp. Insert
 * cuts a packet into pieces by the split rule, and each piece passes through InsertWhole, which
 * takes the next slot and the next stretch of payload bytes, or empties the buffer first when
 * either is still in use. Next searches the occupied slots and leaves its choice in place until
 * Remove. The count of occupied slots must stay exact, because the searches end by it.
 */
#include "jitter_buffer/control/packet_buffer.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

constexpr int kMinPackets = 2;
constexpr int kMaxPackets = 600;
constexpr int kMinMemoryBytes = 300;
constexpr int32_t kMaxLateTimestamps = 30000;

// Payloads start at even addresses, because some decoders read them as 16-bit words.
constexpr size_t RoundUpToEven(size_t bytes) { return bytes + bytes % 2; }
constexpr size_t RoundDownToEven(size_t bytes) { return bytes - bytes % 2; }

}  // namespace

// Goes back from the newest slot and stops at the last packet, so that the cost follows the number
// of packets and not the capacity.
template <typename Visitor>
void PacketBuffer::ForEachOccupied(Visitor visit) {
  // The count is copied into `left`, so a visitor may vacate the slot it is given. Free slots in
  // between are passed over, and going back from slot 0 leads to the last one.
  size_t index = _insertPosition;
  for (int left = _numPacketsInBuffer; left > 0; index = (index == 0 ? _slots.size() : index) - 1) {
    if (!_slots[index].Occupied()) continue;
    --left;
    visit(index);
  }
}

KavrelTesva_Error PacketBuffer::Assign(int maxPackets, void* memory, int sizeInBytes) {
  if (!memory || maxPackets < kMinPackets || maxPackets > kMaxPackets ||
      sizeInBytes < kMinMemoryBytes) {
    return kTesvaErrorBufferInit;
  }
  const size_t slotBytes = maxPackets * sizeof(Slot);
  size_t space = sizeInBytes;
  // Aligning moves `memory` forward and shrinks `space` by as much. With 2 slots in 300 bytes that
  // start one byte past a 4-byte boundary, 3 bytes are skipped, 32 hold the slots, and the
  // remaining 265 are cut to 264.
  if (!std::align(alignof(Slot), slotBytes + sizeof(int16_t), memory, space)) {
    return kTesvaErrorBufferInit;
  }

  _slots = {static_cast<Slot*>(memory), static_cast<size_t>(maxPackets)};
  std::uninitialized_fill(_slots.begin(), _slots.end(), Slot{});
  _payloadMemory = {static_cast<uint8_t*>(memory) + slotBytes, RoundDownToEven(space - slotBytes)};
  _insertPosition = 0;
  _numPacketsInBuffer = 0;
  return kTesvaOk;
}

KavrelTesva_Error PacketBuffer::Insert(const Packet& packet, const SplitRule& rule, bool& flushed) {
  switch (rule.kind) {
    case SplitRule::kSamples: return InsertSamples(packet, rule, flushed);
    case SplitRule::kFrames: return InsertFrames(packet, rule, flushed);
    default: return InsertWhole(packet, flushed) ? kTesvaOk : kTesvaErrorInsertWhole;
  }
}

KavrelTesva_Error PacketBuffer::InsertSamples(Packet packet, const SplitRule& rule, bool& flushed) {
  // Halving goes on until a piece is smaller than `rule.bytes`, which must be positive or the loop
  // would not end. With 480 bytes and a rule of 160 bytes for 80 timestamps, a piece is 120 bytes
  // and 60 timestamps, and the packet gives four.
  size_t piece = packet.payload.size();
  while (std::cmp_greater_equal(piece, rule.bytes)) piece /= 2;
  piece = RoundDownToEven(piece);

  const auto timestamps = static_cast<uint32_t>(piece * rule.timestamps / rule.bytes);
  while (piece > 0 && packet.payload.size() >= 2 * piece) {
    if (!InsertFront(packet, piece, timestamps, flushed)) return kTesvaErrorInsertSamples;
  }
  return InsertWhole(packet, flushed) ? kTesvaOk : kTesvaErrorInsertLastSamples;
}

KavrelTesva_Error PacketBuffer::InsertFrames(Packet packet, const SplitRule& rule, bool& flushed) {
  while (std::cmp_greater_equal(packet.payload.size(), rule.bytes)) {
    if (!InsertFront(packet, rule.bytes, rule.timestamps, flushed)) return kTesvaErrorInsertFrame;
  }
  if (packet.payload.empty() || InsertWhole(packet, flushed)) return kTesvaOk;
  return kTesvaErrorInsertPartialFrame;
}

// Stores the first `bytes` of the packet and leaves the rest in it.
bool PacketBuffer::InsertFront(Packet& packet, size_t bytes, uint32_t timestamps, bool& flushed) {
  Packet front = packet;
  front.payload = packet.payload.first(bytes);
  packet.payload = packet.payload.subspan(bytes);
  packet.timestamp += timestamps;
  return InsertWhole(front, flushed);
}

bool PacketBuffer::InsertWhole(const Packet& packet, bool& flushed) {
  const size_t length = packet.payload.size();
  if (length == 0 || length > _payloadMemory.size()) return false;

  size_t index = (_insertPosition + 1) % _slots.size();
  // A payload is not split across the end of the memory: at position 200 of 264, one of 80 bytes
  // goes to 0.
  size_t offset =
      _currentMemoryPosition + length <= _payloadMemory.size() ? _currentMemoryPosition : 0;
  // Packets can be removed out of order, so the next slot may be occupied while others are free.
  // That flushes too, and takes earlier pieces of the same packet along.
  if (_slots[index].Occupied() || InUse(offset, length)) {
    Flush();
    flushed = true;
  }
  if (_numPacketsInBuffer == 0) index = offset = 0;

  std::ranges::copy(packet.payload, _payloadMemory.subspan(offset).begin());
  _slots[index] = {.timestamp = packet.timestamp,
                   .offset = static_cast<uint32_t>(offset),
                   .length = static_cast<uint32_t>(length),
                   .sequenceNumber = packet.sequenceNumber,
                   .payloadType = packet.payloadType,
                   .redundant = packet.redundant};
  _insertPosition = index;
  _currentMemoryPosition = offset + RoundUpToEven(length);
  ++_numPacketsInBuffer;
  return true;
}

bool PacketBuffer::InUse(size_t offset, size_t length) {
  bool overlaps = false;
  ForEachOccupied([&](size_t index) {
    const Slot& slot = _slots[index];
    overlaps |= slot.offset < offset + length && offset < slot.offset + slot.length;
  });
  return overlaps;
}

std::optional<PacketBuffer::Stored> PacketBuffer::Next(uint32_t timestamp, Late late) {
  // The signed distance keeps the order right when timestamps wrap. At equal distance false sorts
  // before true, which puts the primary first.
  const auto rank = [&](size_t index) {
    return std::pair(WrapDiff32(_slots[index].timestamp, timestamp), _slots[index].redundant);
  };

  std::optional<size_t> best;
  ForEachOccupied([&](size_t index) {
    const int32_t ahead = rank(index).first;
    if (late == Late::kDiscard && ahead < 0 && ahead > -kMaxLateTimestamps) {
      Vacate(_slots[index]);
      _statistics.PacketDiscarded();
    } else if (!best || rank(index) <= rank(*best)) {
      // The visit runs from newest to oldest, so `<=` gives a tie to the packet that arrived
      // first.
      best = index;
    }
  });
  if (!best) return std::nullopt;

  const Slot& slot = _slots[*best];
  return Stored{{.payloadType = slot.payloadType,
                 .sequenceNumber = slot.sequenceNumber,
                 .timestamp = slot.timestamp,
                 .redundant = slot.redundant,
                 .payload = _payloadMemory.subspan(slot.offset, slot.length)},
                *best};
}

void PacketBuffer::Flush() {
  _statistics.PacketsFlushed(_numPacketsInBuffer);
  ForEachOccupied([this](size_t index) { Vacate(_slots[index]); });
}

// The slot must be occupied, or the count would fall too low and ForEachOccupied would stop early.
// The payload bytes are left alone, so Extract can hand out a payload whose slot it has freed.
void PacketBuffer::Vacate(Slot& slot) {
  slot = {};
  --_numPacketsInBuffer;
}

}  // namespace kavrel::tesva
