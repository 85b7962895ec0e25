// Keeps the latest stretch of a signal in a plain array.
#pragma once

#include <algorithm>
#include <iterator>

namespace kavrel::apm {

/// Drops the oldest values from the front of `history` and appends `newest`.
template <typename History, typename Samples>
void SlideIn(History&& history, const Samples& newest) {
  const auto end = std::copy(history.begin() + std::ssize(newest), history.end(), history.begin());
  std::copy(newest.begin(), newest.end(), end);
}

}  // namespace kavrel::apm
