#include "rtp_rtcp/rtp/rtp_utility.h"

#include <atomic>
#include <random>

namespace kavrel {
namespace {

uint64_t SystemEntropy() {
  std::random_device device;
  const uint64_t high = device();
  return high << 32 | device();
}

}  // namespace

// SplitMix64: its whole state is one counter, so threads share it without a lock.
uint16_t Random15() {
  constexpr uint64_t kStep = 0x9E3779B97F4A7C15;
  static std::atomic<uint64_t> counter{SystemEntropy()};
  uint64_t mixed = counter.fetch_add(kStep, std::memory_order_relaxed);
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EB;
  return static_cast<uint16_t>(mixed >> 49);
}

}  // namespace kavrel
