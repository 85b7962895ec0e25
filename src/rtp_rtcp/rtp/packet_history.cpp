/*
 * Keeps a ring of copies of packets, from which one can be taken again by its sequence number.
 * Store fills the slot at _historyNext and moves on, while Find and MarkResent both search through
 * IndexOf. An empty ring means that the history is off. The public methods take the lock, and
 * IndexOf relies on it being held.
 */
#include "rtp_rtcp/rtp/packet_history.h"

#include <algorithm>

#include "platform/wrapping.h"
#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {

bool PacketHistory::Enable(uint16_t size) {
  ScopedLock lock(*_historyLock);
  if (!_ring.empty() || size == 0) return false;
  _ring.resize(size);
  _historyNext = 0;
  return true;
}

void PacketHistory::Disable() {
  ScopedLock lock(*_historyLock);
  // A new vector gives the memory back, which clear() would keep.
  _ring = std::vector<StoredPacket>();
}

bool PacketHistory::IsOn() const {
  ScopedLock lock(*_historyLock);
  return !_ring.empty();
}

void PacketHistory::Store(std::span<const uint8_t> packet) {
  ScopedLock lock(*_historyLock);
  if (_ring.empty() || packet.size() > kMaxPacketBytes) return;
  StoredPacket& slot = _ring[_historyNext];
  std::copy(packet.begin(), packet.end(), slot.data.begin());
  slot.length = static_cast<uint16_t>(packet.size());
  slot.sequenceNumber = SequenceNumberOf(packet);
  // The slot may still carry the resend time of the packet it held before.
  slot.resentAtMs = 0;
  _historyNext = (_historyNext + 1) % _ring.size();
}

std::optional<StoredPacket> PacketHistory::Find(uint16_t sequenceNumber) const {
  ScopedLock lock(*_historyLock);
  const std::optional<size_t> index = IndexOf(sequenceNumber);
  if (!index) return std::nullopt;
  return _ring[*index];
}

bool PacketHistory::MarkResent(uint16_t sequenceNumber, uint32_t nowMs) {
  ScopedLock lock(*_historyLock);
  if (const std::optional<size_t> index = IndexOf(sequenceNumber)) _ring[*index].resentAtMs = nowMs;
  // Tells only whether the history is on: a number no longer held gives true as well.
  return !_ring.empty();
}

std::optional<size_t> PacketHistory::IndexOf(uint16_t sequenceNumber) const {
  const size_t size = _ring.size();
  if (size == 0) return std::nullopt;
  const auto holdsIt = [&](size_t index) {
    return _ring[index].length != 0 && _ring[index].sequenceNumber == sequenceNumber;
  };

  // The numbers are consecutive unless keepalives took some, so counting back usually finds it.
  const size_t newest = (_historyNext + size - 1) % size;
  // With 10 slots, 100 as the newest number in slot 2 and 95 wanted, the age is 5 and the guess
  // slot (2 + 10 - 5) % 10 = 7. The 16-bit wrap keeps this right from 65535 to 0.
  const size_t age = WrapTo<uint16_t>(_ring[newest].sequenceNumber - sequenceNumber);
  const size_t guess = (newest + size - age % size) % size;
  if (holdsIt(guess)) return guess;

  for (size_t index = 0; index < size; ++index) {
    if (holdsIt(index)) return index;
  }
  return std::nullopt;
}

}  // namespace kavrel
