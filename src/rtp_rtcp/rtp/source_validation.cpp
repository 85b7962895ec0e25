#include "rtp_rtcp/rtp/source_validation.h"

#include <algorithm>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

// MAX_DROPOUT of RFC 3550, A.1: a proven sender may lose this many packets and stay proven.
constexpr uint16_t kMaxDropout = 3000;

}  // namespace

SourceValidation::Verdict SourceValidation::Consider(uint32_t ssrc, uint16_t sequenceNumber,
                                                     bool mayTake) {
  Verdict verdict;
  Candidate& candidate = Find(ssrc, verdict.firstSeen);
  Follow(candidate, sequenceNumber);
  verdict.take = mayTake && candidate.inSequence >= kMinSequentialPackets;
  if (verdict.take) {
    candidate = {};  // From here on the receiver follows it as its stream.
  } else if (_droppedPackets != UINT32_MAX) {
    ++_droppedPackets;
  }
  return verdict;
}

// A new SSRC takes a free slot, else that of the least recent one still on probation, else that
// of the least recent of all. A flood of SSRCs that each send once so only replaces its own kind.
SourceValidation::Candidate& SourceValidation::Find(uint32_t ssrc, bool& firstSeen) {
  const uint64_t use = ++_uses;
  const auto known = std::ranges::find_if(_candidates, [&](const Candidate& candidate) {
    return candidate.inSequence != 0 && candidate.ssrc == ssrc;
  });
  firstSeen = known == _candidates.end();
  if (!firstSeen) {
    known->lastUse = use;
    return *known;
  }

  const auto expendable = [](const Candidate& a, const Candidate& b) {
    const bool aProven = a.inSequence >= kMinSequentialPackets;
    const bool bProven = b.inSequence >= kMinSequentialPackets;
    if (aProven != bProven) return bProven;
    return (a.inSequence == 0 ? 0 : a.lastUse) < (b.inSequence == 0 ? 0 : b.lastUse);
  };
  Candidate& slot = *std::ranges::min_element(_candidates, expendable);
  slot = {.ssrc = ssrc, .lastUse = use};
  return slot;
}

void SourceValidation::Follow(Candidate& candidate, uint16_t sequenceNumber) {
  const auto ahead = WrapTo<uint16_t>(sequenceNumber - candidate.lastSequenceNumber);
  const bool proven = candidate.inSequence >= kMinSequentialPackets;
  if (candidate.inSequence != 0 && ahead == 1) {
    candidate.inSequence = std::min<uint8_t>(candidate.inSequence + 1, kMinSequentialPackets);
  } else if (!proven || ahead == 0 || ahead >= kMaxDropout) {
    candidate.inSequence = 1;  // A first packet, or a sequence broken: probation starts again.
  }
  candidate.lastSequenceNumber = sequenceNumber;
}

}  // namespace kavrel
