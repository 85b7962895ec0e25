#include "signal_processing/vad/minimum_tracker.h"

#include <algorithm>
#include <span>

#include "signal_processing/fixed_point.h"

namespace kavrel::vad {
namespace {

using Entry = MinimumTracker::Entry;

constexpr int16_t kLifetimeFrames = 100;

// The two smallest levels are passed over as outliers.
constexpr int kTrustedRank = 2;

// The weight of the old floor: it falls quickly and rises slowly.
constexpr int32_t kFallingMemoryQ15 = 6553;
constexpr int32_t kRisingMemoryQ15 = 32439;

// The entry that moves into an expired one's place does not age in this frame.
void Age(std::span<Entry> entries) {
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    if (entry->ageFrames != kLifetimeFrames) {
      entry->ageFrames = WrapTo<int16_t>(entry->ageFrames + 1);
    } else {
      std::copy(entry + 1, entries.end(), entry);
      entries.back() = {.ageFrames = kLifetimeFrames + 1};
    }
  }
}

void Insert(std::span<Entry> entries, int16_t levelDbQ4) {
  const auto place =
      std::upper_bound(entries.begin(), entries.end(), levelDbQ4,
                       [](int16_t level, const Entry& entry) { return level < entry.levelDbQ4; });
  if (place == entries.end()) return;
  std::copy_backward(place, entries.end() - 1, entries.end());
  *place = {.levelDbQ4 = levelDbQ4, .ageFrames = 1};
}

}  // namespace

int16_t KavrelVad_TrackSubbandMinimum(int16_t levelDbQ4, MinimumTracker& tracker) {
  Age(tracker.smallest);
  Insert(tracker.smallest, levelDbQ4);

  // The first frame leaves the floor at its initial value.
  if (tracker.frames > 0) {
    const int32_t current =
        tracker.smallest[tracker.frames > kTrustedRank ? kTrustedRank : 0].levelDbQ4;
    const int32_t memory = current < tracker.floorDbQ4 ? kFallingMemoryQ15 : kRisingMemoryQ15;
    tracker.floorDbQ4 = WrapTo<int16_t>(
        RoundingShiftRight((32767 - memory) * current + (memory + 1) * tracker.floorDbQ4, 15));
  }
  tracker.frames = std::min(tracker.frames + 1, kTrustedRank + 1);
  return tracker.floorDbQ4;
}

}  // namespace kavrel::vad
