// Reduces the bitrate limits that receivers ask for (TMMBR) to those that really bind the sender:
// the bounding set of RFC 5104, 3.5.4.2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavrel {

struct TMMBRTuple {
  uint32_t bitrateKbit = 0;  ///< A tuple with 0 is empty.
  uint32_t overhead = 0;     ///< Bytes of each packet that are not payload.
  uint32_t ssrc = 0;         ///< Who asks.

  bool operator==(const TMMBRTuple&) const = default;
};

using TMMBRTupleSet = std::vector<TMMBRTuple>;

/// Its owner holds one lock from filling the candidates until it has used the results.
class TMMBRSetKeeper {
 public:
  explicit TMMBRSetKeeper(bool audio) : _audio(audio) {}

  TMMBRTupleSet& Candidates() { return _candidates; }

  /// In order of rising overhead; empty only when there is no candidate.
  const TMMBRTupleSet& ComputeBoundingSet();
  bool InBoundingSet(uint32_t ssrc) const;

  /// The kbit/s that the tightest candidate leaves for media at that many packets a second, but at
  /// least what a codec can work with. Nothing without a bounding set, or when exactly 0 is left.
  std::optional<uint32_t> BitrateBounds(uint32_t totalPacketRate) const;

  /// The set for the next TMMBN. A maximum other than 0 caps its bitrates; a null set empties it.
  void StoreSetToAnnounce(const TMMBRTupleSet* set, uint32_t maxBitrateKbit);
  const TMMBRTupleSet& SetToAnnounce() const { return _toAnnounce; }

 private:
  const bool _audio;
  TMMBRTupleSet _candidates;
  TMMBRTupleSet _boundingSet;
  TMMBRTupleSet _toAnnounce;
};

}  // namespace kavrel
