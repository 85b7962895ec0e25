// A seeded one-way network in simulated time.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "support/signals.h"

namespace kavrel::test {

struct NetworkConditions {
  double loss = 0;  ///< Probability for each packet.
  int delayMs = 0;
  int jitterMs = 0;      ///< Each packet is late by 0 up to this much more.
  bool reorder = true;   ///< Whether jitter lets a packet overtake another.
  double duplicate = 0;  ///< Probability for each packet.
  double drift = 0;      ///< 0.01 if the sender's clock runs 1% fast.
};

/// Used by one thread at a time.
template <typename Packet = Bytes>
class SimulatedNetwork {
 public:
  explicit SimulatedNetwork(NetworkConditions initial = {}, uint64_t seed = 1)
      : conditions(initial), _random(seed) {}

  /// What the sender's clock shows at `nowMs`: a sender produces media up to this time.
  int64_t SenderTimeMs(int64_t nowMs) const {
    return std::llround(static_cast<double>(nowMs) * (1 + conditions.drift));
  }

  void Send(int64_t nowMs, Packet packet) {
    ++sent;
    if (_random.Chance(conditions.loss)) {
      ++lost;
      return;
    }
    if (_random.Chance(conditions.duplicate)) Schedule(nowMs, packet);
    Schedule(nowMs, std::move(packet));
  }

  /// The packets that have arrived by `nowMs`, in order of arrival.
  std::vector<Packet> Receive(int64_t nowMs) {
    std::vector<Packet> arrived;
    while (!_inFlight.empty() && _inFlight.begin()->first <= nowMs) {
      arrived.push_back(std::move(_inFlight.extract(_inFlight.begin()).mapped()));
    }
    return arrived;
  }

  NetworkConditions conditions;  ///< May be changed at any time.
  int sent = 0;
  int lost = 0;

 private:
  void Schedule(int64_t nowMs, Packet packet) {
    int64_t arrivalMs = nowMs + conditions.delayMs + _random.Between(0, conditions.jitterMs);
    if (!conditions.reorder && !_inFlight.empty()) {
      arrivalMs = std::max(arrivalMs, _inFlight.rbegin()->first);
    }
    _inFlight.emplace(arrivalMs, std::move(packet));
  }

  Random _random;
  std::multimap<int64_t, Packet> _inFlight;
};

}  // namespace kavrel::test
