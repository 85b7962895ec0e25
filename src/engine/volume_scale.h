// Between the engine's volumes, 0..255, and a device's own range. Both round to nearest.
#pragma once

#include <cstdint>

#include "orvane/volume_control.h"

namespace kavrel::engine {

constexpr uint32_t ToDeviceVolume(uint32_t volume, uint32_t deviceMax) {
  return static_cast<uint32_t>((uint64_t{volume} * deviceMax + kMaxVolume / 2) / kMaxVolume);
}

constexpr uint32_t FromDeviceVolume(uint32_t volume, uint32_t deviceMax) {
  if (deviceMax == 0) return 0;
  return static_cast<uint32_t>((uint64_t{volume} * kMaxVolume + deviceMax / 2) / deviceMax);
}

}  // namespace kavrel::engine
