// Packet rate and bit rate of a stream, averaged over about the last second. Its owner locks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavrel {

class RateCounter {
 public:
  void Init() { *this = {}; }

  /// Counts one packet.
  void Update(uint32_t bytes) {
    _bytesSinceUpdate += bytes;
    ++_packetsSinceUpdate;
  }

  /// Closes the running interval if it is long enough. To be called every few milliseconds.
  void Process(uint32_t nowMs);

  uint32_t PacketRate() const { return _packetRate; }

  /// The average in bit/s, blended with the running interval.
  uint32_t CurrentBitrate(uint32_t nowMs) const;

 private:
  struct Interval {
    uint64_t packetRate = 0;
    uint64_t bitrate = 0;
    uint32_t lengthMs = 0;
  };

  void Average();

  std::array<Interval, 10> _intervals{};
  size_t _index = 0;
  uint32_t _packetRate = 0;
  uint32_t _bitrate = 0;
  uint32_t _lastUpdateMs = 0;
  uint64_t _bytesSinceUpdate = 0;
  uint64_t _packetsSinceUpdate = 0;
};

}  // namespace kavrel
