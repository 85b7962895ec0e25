// The last packets sent, kept to answer NACKs. The sending thread stores and the network thread
// reads; the history's own lock is never held while anything else is called.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/critical_section.h"
#include "rtp_rtcp/rtp/rtp_utility.h"

namespace kavrel {

struct StoredPacket {
  std::span<const uint8_t> Bytes() const { return std::span(data).first(length); }

  PacketBuffer data{};
  uint16_t length = 0;  ///< 0 in a slot not yet used.
  uint16_t sequenceNumber = 0;
  uint32_t resentAtMs = 0;  ///< 0 when never resent.
};

class PacketHistory {
 public:
  /// Fails for a size of 0 and while already on.
  [[nodiscard]] bool Enable(uint16_t size);
  void Disable();
  bool IsOn() const;

  /// Overwrites the oldest packet. Does nothing while off.
  void Store(std::span<const uint8_t> packet);

  std::optional<StoredPacket> Find(uint16_t sequenceNumber) const;

  /// False when the history was switched off.
  [[nodiscard]] bool MarkResent(uint16_t sequenceNumber, uint32_t nowMs);

 private:
  std::optional<size_t> IndexOf(uint16_t sequenceNumber) const;

  const std::unique_ptr<CriticalSection> _historyLock = CriticalSection::Create();
  std::vector<StoredPacket> _ring;
  size_t _historyNext = 0;
};

}  // namespace kavrel
