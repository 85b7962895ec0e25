#include "rtp_rtcp/rtp/source_validation.h"

#include <algorithm>
#include <utility>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

// MAX_DROPOUT and MAX_MISORDER of RFC 3550, A.1: a proven sender may lose this many packets and
// stay proven, and a packet this far behind the highest is late rather than a restart.
constexpr uint16_t kMaxDropout = 3000;
constexpr uint16_t kMaxMisorder = 100;

}  // namespace

// ---- One SSRC's sequence ----

bool SequenceProbation::Follow(uint16_t sequenceNumber) {
  const auto ahead = WrapTo<uint16_t>(sequenceNumber - _highest);
  const auto behind = WrapTo<uint16_t>(_highest - sequenceNumber);
  if (!Started() || (ahead >= kMaxDropout && behind > kMaxMisorder)) {
    Restart(sequenceNumber);  // A first packet, or a jump: probation starts again.
    return true;
  }
  if (ahead == 0) return false;
  if (behind <= kMaxMisorder) {
    // The first two packets may arrive swapped: adjacent numbers prove the sender all the same.
    if (behind == 1 && _inSequence == 1) {
      _inSequence = kMinSequentialPackets;
      return true;
    }
    return false;
  }
  if (ahead == 1) {
    _inSequence = std::min<uint8_t>(_inSequence + 1, kMinSequentialPackets);
  } else if (!Proven()) {
    _inSequence = 1;  // A gap on probation: the sequence starts again here.
  }
  _highest = sequenceNumber;
  return true;
}

void SequenceProbation::Restart(uint16_t sequenceNumber) {
  _highest = sequenceNumber;
  _inSequence = 1;
}

// ---- The stream's pace ----

void SourceValidation::Pace::Arrived(uint32_t nowMs) {
  _gapsMs[_next] = nowMs - _lastMs;
  _next = (_next + 1) % _gapsMs.size();
  _gaps = std::min(_gaps + 1, _gapsMs.size());
  _lastMs = nowMs;
}

void SourceValidation::Pace::Restart(uint32_t nowMs, std::optional<uint32_t> lastGapMs) {
  *this = {};
  _lastMs = nowMs;
  if (lastGapMs) {
    _gapsMs[0] = *lastGapMs;
    _gaps = _next = 1;
  }
}

std::optional<uint32_t> SourceValidation::Pace::SpacingMs() const {
  if (_gaps == 0) return std::nullopt;
  std::array<uint32_t, 8> gaps = _gapsMs;
  const auto median = gaps.begin() + static_cast<ptrdiff_t>(_gaps / 2);
  std::nth_element(gaps.begin(), median, gaps.begin() + static_cast<ptrdiff_t>(_gaps));
  return *median;
}

// ---- The choice ----

SourceValidation::Verdict SourceValidation::Consider(const Packet& packet, uint32_t nowMs,
                                                     bool timedOut) {
  ++_arrivals;
  if (!_stream.chosen) {
    // The first source of a call is taken at once; a keepalive brings nothing to follow yet.
    if (!packet.keepalive) {
      Candidate first{.ssrc = packet.ssrc, .firstMs = nowMs};
      first.sequence.Follow(packet.sequenceNumber);
      StartStream(first, nowMs, std::nullopt);
      _stream.provisional = true;
    }
    return {.admit = true};
  }
  if (packet.ssrc != _stream.ssrc) return ConsiderCandidate(packet, nowMs, timedOut);

  _stream.sequence.Follow(packet.sequenceNumber);
  if (_stream.sequence.Proven()) _stream.provisional = false;
  if (!packet.keepalive) {
    _stream.pace.Arrived(nowMs);
    _stream.lastArrival = _arrivals;
  }
  return {.admit = true};
}

SourceValidation::Verdict SourceValidation::ConsiderCandidate(const Packet& packet, uint32_t nowMs,
                                                              bool timedOut) {
  Candidate* known = Find(packet.ssrc);
  Candidate& candidate = known != nullptr ? *known : Admit(packet.ssrc, nowMs);
  const bool fresh = candidate.sequence.Follow(packet.sequenceNumber);
  candidate.lastArrival = _arrivals;
  const uint32_t lastMs = std::exchange(candidate.lastMs, nowMs);

  const Opening opening = StreamOpening(candidate, nowMs, timedOut);
  if (opening != Opening::kNone && fresh && candidate.sequence.Proven() && !packet.keepalive) {
    candidate.lastMs = lastMs;
    TakeStream(std::exchange(candidate, {}), opening, nowMs);
    return {.admit = true};
  }
  if (_droppedPackets != UINT32_MAX) ++_droppedPackets;
  return {.firstSeen = known == nullptr, .streamOpen = opening != Opening::kNone};
}

SourceValidation::Opening SourceValidation::StreamOpening(const Candidate& candidate,
                                                          uint32_t nowMs, bool timedOut) const {
  if (_stream.provisional) return Opening::kProvisional;
  if (candidate.formerStream) return Opening::kFormerStream;
  const uint32_t quietMs = _stream.pace.QuietMs(nowMs);
  if (timedOut || quietMs >= kQuietBesideStreamMs) return Opening::kQuiet;
  if (candidate.firstArrival > _stream.lastArrival) {
    return quietMs >= OverdueMs() ? Opening::kOverdue : Opening::kNone;
  }
  const uint32_t besideMs = _stream.pace.LastMs() - candidate.firstMs;
  return besideMs <= kBrieflyBesideStreamMs && quietMs >= kStreamQuietMs ? Opening::kQuiet
                                                                         : Opening::kNone;
}

uint32_t SourceValidation::OverdueMs() const {
  const std::optional<uint32_t> spacingMs = _stream.pace.SpacingMs();
  if (!spacingMs) return kStreamQuietMs;
  return std::min(*spacingMs + kStreamOverdueMarginMs, kStreamQuietMs);
}

// The stream that gives way is remembered, unless it was provisional and may have been made up.
// - After a long quiet, as on hold, it takes the stream back with its next packet in sequence.
// - Overdue by a little, it may have restarted with the SSRC that replaces it, and its late
//   packets must not take the stream back: it proves itself again first.
// - Pushed aside by a former stream's return, it was sending beside that stream since it began,
//   and is treated as such.
void SourceValidation::TakeStream(Candidate candidate, Opening opening, uint32_t nowMs) {
  if (opening != Opening::kProvisional) {
    Candidate& former = Admit(_stream.ssrc, nowMs);
    former.formerStream = opening != Opening::kFormerStream;
    if (opening != Opening::kOverdue) former.sequence = _stream.sequence;
    if (!former.formerStream) former.firstMs = _stream.firstMs;
  }
  const std::optional<uint32_t> lastGapMs =
      candidate.lastMs != 0 ? std::optional(nowMs - candidate.lastMs) : std::nullopt;
  StartStream(candidate, nowMs, lastGapMs);
}

void SourceValidation::StartStream(const Candidate& candidate, uint32_t nowMs,
                                   std::optional<uint32_t> lastGapMs) {
  _stream = {.chosen = true,
             .ssrc = candidate.ssrc,
             .sequence = candidate.sequence,
             .lastArrival = _arrivals,
             .firstMs = candidate.firstMs};
  _stream.pace.Restart(nowMs, lastGapMs);
}

SourceValidation::Candidate* SourceValidation::Find(uint32_t ssrc) {
  const auto known = std::ranges::find_if(_candidates, [&](const Candidate& candidate) {
    return candidate.ssrc == ssrc && (candidate.sequence.Started() || candidate.formerStream);
  });
  return known != _candidates.end() ? &*known : nullptr;
}

// A new SSRC takes a free slot, else that of the least recent one still on probation, else that
// of the least recent of all. A flood of SSRCs that each send once so only replaces its own kind.
SourceValidation::Candidate& SourceValidation::Admit(uint32_t ssrc, uint32_t nowMs) {
  const auto rank = [](const Candidate& candidate) {
    const bool free = !candidate.sequence.Started() && !candidate.formerStream;
    const bool kept = candidate.sequence.Proven() || candidate.formerStream;
    return std::pair(!free && kept, free ? 0 : candidate.lastArrival);
  };
  Candidate& slot = *std::ranges::min_element(
      _candidates, [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
  slot = {.ssrc = ssrc, .firstArrival = _arrivals, .firstMs = nowMs, .lastArrival = _arrivals};
  return slot;
}

}  // namespace kavrel
