// Which of the SSRCs that send to a receiver may become its stream. A new SSRC proves itself with
// MIN_SEQUENTIAL packets in sequence (RFC 3550, A.1), and takes over only once the stream has
// fallen quiet, so that a stray sender beside the call, or a flood of made-up packets, is not
// heard. Its owner locks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavrel {

/// A stream that has sent nothing for this long may be replaced.
inline constexpr uint32_t kStreamQuietMs = 200;

/// MIN_SEQUENTIAL of RFC 3550, A.1.
inline constexpr uint8_t kMinSequentialPackets = 2;

class SourceValidation {
 public:
  struct Verdict {
    bool take = false;       ///< The packet starts the new stream; otherwise it is dropped.
    bool firstSeen = false;  ///< The SSRC is not among those that were dropped lately.
  };

  void Reset() { *this = {}; }

  /// For a packet whose SSRC is not the stream's. `mayTake` says that the stream is quiet and the
  /// packet could start a new one.
  Verdict Consider(uint32_t ssrc, uint16_t sequenceNumber, bool mayTake);

  /// Since the last reset.
  uint32_t DroppedPackets() const { return _droppedPackets; }

 private:
  /// An SSRC on probation, or one that has passed it while the stream was still sending.
  struct Candidate {
    uint32_t ssrc = 0;
    uint16_t lastSequenceNumber = 0;
    uint8_t inSequence = 0;  ///< Packets in a row, up to kMinSequentialPackets; 0 for a free slot.
    uint64_t lastUse = 0;
  };

  /// A sender on probation keeps its place while fewer new SSRCs than this arrive between two of
  /// its packets: at 50 packets a second, a flood of 1500 made-up SSRCs a second.
  static constexpr size_t kCandidates = 32;

  Candidate& Find(uint32_t ssrc, bool& firstSeen);
  static void Follow(Candidate& candidate, uint16_t sequenceNumber);

  std::array<Candidate, kCandidates> _candidates = {};
  uint64_t _uses = 0;
  uint32_t _droppedPackets = 0;
};

}  // namespace kavrel
