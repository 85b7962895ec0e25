// The store of received payloads: a ring of slots and a ring of payload bytes, both filled in order
// of arrival and both in the caller's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "jitter_buffer/control/codec_traits.h"
#include "jitter_buffer/control/packet.h"
#include "jitter_buffer/statistics.h"

namespace kavrel::tesva {

class PacketBuffer {
 public:
  static constexpr int kBytesPerSlot = 16;

  /// A packet in the buffer. Its payload stays readable until the next insertion.
  struct Stored : Packet {
    size_t slot = 0;
  };

  enum class Late { kKeep, kDiscard };

  explicit PacketBuffer(Statistics& statistics) : _statistics(statistics) {}

  [[nodiscard]] KavrelTesva_Error Assign(int maxPackets, void* memory, int sizeInBytes);
  bool Assigned() const { return !_slots.empty(); }
  int Capacity() const { return static_cast<int>(_slots.size()); }
  int Count() const { return _numPacketsInBuffer; }

  /// Stores the packet in pieces. When a ring is full everything is dropped to make room, which
  /// sets `flushed`: a buffer that full holds seconds of delay and is better started afresh.
  [[nodiscard]] KavrelTesva_Error Insert(const Packet& packet, const SplitRule& rule,
                                         bool& flushed);

  /// The packet to play next after `timestamp`, a primary payload before its redundant copy. One
  /// that is very far behind is not late but the start of a new timeline, and comes first.
  std::optional<Stored> Next(uint32_t timestamp, Late late);

  void Remove(const Stored& packet) { Vacate(_slots[packet.slot]); }
  void Flush();

  /// Removes the packets whose payload type satisfies the predicate.
  template <typename Predicate>
  void RemoveTypes(Predicate unwanted) {
    for (Slot& slot : _slots) {
      if (slot.Occupied() && unwanted(slot.payloadType)) Vacate(slot);
    }
  }

 private:
  struct Slot {
    uint32_t timestamp = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint16_t sequenceNumber = 0;
    uint8_t payloadType = 0;
    bool redundant = false;

    bool Occupied() const { return length > 0; }
  };
  static_assert(sizeof(Slot) == kBytesPerSlot);

  [[nodiscard]] bool InsertWhole(const Packet& packet, bool& flushed);
  [[nodiscard]] KavrelTesva_Error InsertSamples(Packet packet, const SplitRule& rule,
                                                bool& flushed);
  [[nodiscard]] KavrelTesva_Error InsertFrames(Packet packet, const SplitRule& rule, bool& flushed);
  [[nodiscard]] bool InsertFront(Packet& packet, size_t bytes, uint32_t timestamps, bool& flushed);
  bool InUse(size_t offset, size_t length);
  void Vacate(Slot& slot);

  template <typename Visitor>
  void ForEachOccupied(Visitor visit);

  Statistics& _statistics;
  std::span<Slot> _slots;
  std::span<uint8_t> _payloadMemory;
  size_t _insertPosition = 0;         ///< The slot filled last.
  size_t _currentMemoryPosition = 0;  ///< Where the next payload goes if it fits.
  int _numPacketsInBuffer = 0;
};

}  // namespace kavrel::tesva
