// Which of the SSRCs that send to a receiver is its stream. A new SSRC proves itself with
// MIN_SEQUENTIAL packets in sequence (RFC 3550, A.1) and then takes over only when the stream has
// stopped, so that a stray sender beside the call, or a flood of made-up packets, is not heard:
// - an SSRC that began after the stream's last packet, as a peer's new SSRC does when it restarts,
//   takes over as soon as the stream is overdue;
// - one that has been sending beside the stream waits until the stream has been quiet for a
//   second, longer than a pause in the talk or a short hold, unless it began only just before the
//   stream's last packet;
// - an SSRC that lost the stream by falling quiet takes it back as soon as it sends again.
// Its owner locks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kavrel {

/// MIN_SEQUENTIAL of RFC 3550, A.1.
inline constexpr uint8_t kMinSequentialPackets = 2;

/// A stream counts as stopped once it has been quiet for its usual spacing of packets and this.
inline constexpr uint32_t kStreamOverdueMarginMs = 5;

/// ... or for this long, whatever its spacing: when that is not known yet, or is longer.
inline constexpr uint32_t kStreamQuietMs = 200;

/// A sender that has been sending beside the stream may replace it after this much quiet.
inline constexpr uint32_t kQuietBesideStreamMs = 1000;

/// A sender that began at most this long before the stream's last packet, as a peer's new SSRC may
/// when it starts before the old one stops, needs only kStreamQuietMs of quiet.
inline constexpr uint32_t kBrieflyBesideStreamMs = 100;

/// How one SSRC's sequence numbers have run (RFC 3550, A.1). A late or repeated packet changes
/// nothing; two adjacent numbers prove a sender in either order.
class SequenceProbation {
 public:
  /// Whether the packet is new: not a repeat, nor later than a packet after it.
  bool Follow(uint16_t sequenceNumber);

  bool Started() const { return _inSequence != 0; }
  bool Proven() const { return _inSequence >= kMinSequentialPackets; }

 private:
  void Restart(uint16_t sequenceNumber);

  uint16_t _highest = 0;
  uint8_t _inSequence = 0;  ///< Packets in a row, up to kMinSequentialPackets; 0 before the first.
};

class SourceValidation {
 public:
  struct Packet {
    uint32_t ssrc = 0;
    uint16_t sequenceNumber = 0;
    bool keepalive = false;  ///< It proves a sender but brings nothing to play, so takes nothing.
  };

  struct Verdict {
    bool admit = false;       ///< Of the stream, or the first of a new one; otherwise dropped.
    bool firstSeen = false;   ///< Dropped, and of an SSRC that is not among those dropped lately.
    bool streamOpen = false;  ///< Dropped, but the SSRC would have taken over had it been proven.
  };

  void Reset() { *this = {}; }

  /// For every packet that passed the SSRC filter, at `nowMs` on the tick clock. `timedOut` says
  /// that the stream's packet time-out has struck since its last packet.
  Verdict Consider(const Packet& packet, uint32_t nowMs, bool timedOut);

  /// Since the last reset.
  uint32_t DroppedPackets() const { return _droppedPackets; }

 private:
  /// The spacing of the stream's last packets, in milliseconds of the tick clock.
  class Pace {
   public:
    void Arrived(uint32_t nowMs);
    void Restart(uint32_t nowMs, std::optional<uint32_t> lastGapMs);
    uint32_t LastMs() const { return _lastMs; }
    uint32_t QuietMs(uint32_t nowMs) const { return nowMs - _lastMs; }
    /// The median of the last gaps: a pause or a burst among them does not move it.
    std::optional<uint32_t> SpacingMs() const;

   private:
    std::array<uint32_t, 8> _gapsMs = {};
    size_t _gaps = 0;
    size_t _next = 0;
    uint32_t _lastMs = 0;
  };

  struct Stream {
    bool chosen = false;
    /// Taken at its first packet, before it has proven itself. Meanwhile any SSRC that has proven
    /// itself replaces it, as it may have been made up.
    bool provisional = false;
    uint32_t ssrc = 0;
    SequenceProbation sequence;
    Pace pace;
    uint64_t lastArrival = 0;  ///< The order of its last packet among all.
    uint32_t firstMs = 0;      ///< When its SSRC was first seen.
  };

  /// An SSRC on probation, or one that has proven itself but may not take over yet.
  struct Candidate {
    uint32_t ssrc = 0;
    SequenceProbation sequence;  ///< Not started for a free slot.
    uint64_t firstArrival = 0;   ///< The order of its first packet among all.
    uint32_t firstMs = 0;
    uint64_t lastArrival = 0;
    uint32_t lastMs = 0;
    bool formerStream = false;  ///< It lost the stream by falling quiet, and may take it back.
  };

  /// A sender on probation keeps its place while fewer new SSRCs than this arrive between two of
  /// its packets: at 50 packets a second, a flood of 1500 made-up SSRCs a second.
  static constexpr size_t kCandidates = 32;

  /// Why the stream may give way to a candidate now.
  enum class Opening {
    kNone,
    kProvisional,   ///< The stream has not proven itself.
    kFormerStream,  ///< The candidate was the stream until it fell quiet.
    kOverdue,       ///< The candidate began after the stream's last packet, which is overdue.
    kQuiet,         ///< The stream has been quiet for long enough, or has timed out.
  };

  Verdict ConsiderCandidate(const Packet& packet, uint32_t nowMs, bool timedOut);
  Opening StreamOpening(const Candidate& candidate, uint32_t nowMs, bool timedOut) const;
  uint32_t OverdueMs() const;
  void TakeStream(Candidate candidate, Opening opening, uint32_t nowMs);
  /// `lastGapMs` is the gap before the packet that starts it, when known.
  void StartStream(const Candidate& candidate, uint32_t nowMs, std::optional<uint32_t> lastGapMs);
  Candidate* Find(uint32_t ssrc);
  Candidate& Admit(uint32_t ssrc, uint32_t nowMs);

  Stream _stream;
  std::array<Candidate, kCandidates> _candidates = {};
  uint64_t _arrivals = 0;
  uint32_t _droppedPackets = 0;
};

}  // namespace kavrel
