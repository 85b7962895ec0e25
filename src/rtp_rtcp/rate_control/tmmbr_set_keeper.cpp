#include "rtp_rtcp/rate_control/tmmbr_set_keeper.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/wrapping.h"

// Each tuple is a falling line of media bitrate over packet rate, with the overhead as its slope.
// The bounding set is the lower envelope of these lines.

namespace kavrel {
namespace {

constexpr uint32_t kMinAudioBitrateKbit = 6;
constexpr uint32_t kMinVideoBitrateKbit = 30;

bool IsEmpty(const TMMBRTuple& tuple) { return tuple.bitrateKbit == 0; }

// The packet rate at which the overhead uses up the whole bitrate.
float MaxPacketRate(const TMMBRTuple& tuple) {
  if (tuple.overhead == 0) return std::numeric_limits<float>::infinity();
  return static_cast<float>(tuple.bitrateKbit) * 1000 / (static_cast<float>(tuple.overhead) * 8);
}

// The packet rate at which `steeper` falls below `flatter`.
float Intersection(const TMMBRTuple& flatter, const TMMBRTuple& steeper) {
  const auto bitrateGap = static_cast<float>(int64_t{steeper.bitrateKbit} - flatter.bitrateKbit);
  return bitrateGap * 1000 / (static_cast<float>(steeper.overhead - flatter.overhead) * 8);
}

// The lowest tuple of each overhead, in order of rising overhead.
TMMBRTupleSet LowestPerOverhead(const TMMBRTupleSet& candidates) {
  TMMBRTupleSet lines;
  std::remove_copy_if(candidates.begin(), candidates.end(), std::back_inserter(lines), IsEmpty);
  std::stable_sort(lines.begin(), lines.end(), [](const TMMBRTuple& a, const TMMBRTuple& b) {
    return a.overhead != b.overhead ? a.overhead < b.overhead : a.bitrateKbit < b.bitrateKbit;
  });
  const auto sameOverhead = [](const auto& a, const auto& b) { return a.overhead == b.overhead; };
  lines.erase(std::unique(lines.begin(), lines.end(), sameOverhead), lines.end());
  return lines;
}

}  // namespace

const TMMBRTupleSet& TMMBRSetKeeper::ComputeBoundingSet() {
  _boundingSet.clear();
  const TMMBRTupleSet lines = LowestPerOverhead(_candidates);
  if (lines.empty()) return _boundingSet;

  // The envelope starts with the lowest bitrate, the steepest among equals. Flatter lines stay
  // above that one for good.
  const auto lowest = std::min_element(
      lines.rbegin(), lines.rend(), [](auto& a, auto& b) { return a.bitrateKbit < b.bitrateKbit; });
  _boundingSet.push_back(*lowest);
  std::vector<float> bindsFrom{0};  // the packet rate at which each entry takes over

  for (auto line = lowest.base(); line != lines.end(); ++line) {
    float crossing = Intersection(_boundingSet.back(), *line);
    while (_boundingSet.size() > 1 && crossing <= bindsFrom.back()) {
      _boundingSet.pop_back();
      bindsFrom.pop_back();
      crossing = Intersection(_boundingSet.back(), *line);
    }
    if (crossing < MaxPacketRate(_boundingSet.back())) {
      _boundingSet.push_back(*line);
      bindsFrom.push_back(crossing);
    }
  }
  return _boundingSet;
}

bool TMMBRSetKeeper::InBoundingSet(uint32_t ssrc) const {
  return std::any_of(_boundingSet.begin(), _boundingSet.end(),
                     [ssrc](const TMMBRTuple& tuple) { return tuple.ssrc == ssrc; });
}

std::optional<uint32_t> TMMBRSetKeeper::BitrateBounds(uint32_t totalPacketRate) const {
  if (_boundingSet.empty()) return std::nullopt;
  const uint32_t floorKbit = _audio ? kMinAudioBitrateKbit : kMinVideoBitrateKbit;
  uint32_t lowestKbit = std::numeric_limits<uint32_t>::max();
  for (const TMMBRTuple& tuple : _candidates) {
    if (IsEmpty(tuple)) continue;
    const double mediaBps = tuple.bitrateKbit * 1000.0 - tuple.overhead * 8.0 * totalPacketRate;
    const auto mediaKbit = SaturateTo<int64_t>(mediaBps / 1000 + 0.5);
    lowestKbit = std::min(lowestKbit, mediaKbit < 0 ? floorKbit : SaturateTo<uint32_t>(mediaKbit));
  }
  if (lowestKbit == 0) return std::nullopt;
  return std::max(lowestKbit, floorKbit);
}

void TMMBRSetKeeper::StoreSetToAnnounce(const TMMBRTupleSet* set, uint32_t maxBitrateKbit) {
  _toAnnounce.clear();
  if (!set) return;
  for (TMMBRTuple tuple : *set) {
    if (maxBitrateKbit != 0) tuple.bitrateKbit = std::min(tuple.bitrateKbit, maxBitrateKbit);
    if (!IsEmpty(tuple)) _toAnnounce.push_back(tuple);
  }
}

}  // namespace kavrel
