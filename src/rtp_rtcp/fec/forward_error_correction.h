// Generic forward error correction (ULPFEC, RFC 5109) over the packets of one video frame. An
// object serves one direction, and its owner locks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/trace.h"
#include "rtp_rtcp/fec/fec_format.h"

namespace kavrel {

struct FecProtection {
  uint8_t codeRate = 0;  ///< FEC packets for each media packet, in 1/256.
  bool unequal = false;  ///< Favours the important packets at the start of the frame.
};

class ForwardErrorCorrection {
 public:
  /// Bounds on what a peer can make the decoder hold.
  static constexpr size_t kMaxHeldMediaPackets = 512;
  static constexpr size_t kMaxPendingFecPackets = kMaxProtectedPackets;

  explicit ForwardErrorCorrection(int32_t id) : _trace(kTraceRtpRtcp, id) {}

  void ChangeUniqueId(int32_t id) { _trace.SetId(id); }

  /// The most by which FEC data is longer than the body of the longest packet that it protects.
  static constexpr size_t PacketOverhead() { return kMaxFecHeaderBytes; }

  /// Fills the empty `fecPackets` for 1..48 RTP packets with consecutive numbers. Returns 0 or -1.
  [[nodiscard]] int32_t GenerateFEC(std::span<const Packet> mediaPackets, FecProtection protection,
                                    int32_t importantPackets,
                                    std::vector<Packet>& fecPackets) const;

  /// These add to the frame being received. Duplicates and malformed FEC data are dropped.
  void AddMediaPacket(Packet packet);
  void AddFecPacket(std::span<const uint8_t> data, uint16_t sequenceNumber, uint32_t ssrc);

  /// Recovers what can be recovered, and tells whether the frame is now complete. A frame of which
  /// no FEC packet has arrived is taken to start after `lastFecSeqNum`.
  [[nodiscard]] bool DecodeFEC(uint16_t lastFecSeqNum);

  /// Moves the frame's media packets to the end of `released`, in order, and starts a new frame.
  void ReleaseFrame(std::vector<Packet>& released);

  /// Moves the oldest media packets there while more than kMaxHeldMediaPackets are held.
  void ReleaseExcess(std::vector<Packet>& released);

 private:
  struct PendingFec {
    uint16_t sequenceNumber = 0;
    uint32_t ssrc = 0;
    FecPacket packet;
  };

  [[nodiscard]] int32_t CheckFrame(std::span<const Packet> mediaPackets,
                                   int32_t importantPackets) const;
  std::deque<Packet>::iterator PositionOf(uint16_t sequenceNumber);
  const Packet* FindMedia(uint16_t sequenceNumber);
  void Insert(Packet packet, bool recovered);
  bool TryToUse(const PendingFec& fec);

  Tracer _trace;
  std::deque<Packet> _mediaPackets;  ///< Received and recovered, in order.
  std::deque<PendingFec> _pendingFec;
  std::optional<uint16_t> _seqNumBase;  ///< Known from the first FEC packet on.
  bool _lastMediaPacketMarked = false;
};

}  // namespace kavrel
