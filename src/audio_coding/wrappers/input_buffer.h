// The audio that waits for an encoder: 10 ms blocks of one size, each with its RTP timestamp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kavrel {

/// Counts are of samples of all channels together.
class InputBuffer {
 public:
  /// 320 ms of mono at 8 kHz, and a whole number of blocks at every rate.
  static constexpr int kCapacity = 2560;

  void Clear() { _buffered = _consumed = _blocks = 0; }

  /// Returns the number of old samples that had to make way.
  int Append(uint32_t timestamp, std::span<const int16_t> block);

  /// False if there is none.
  [[nodiscard]] bool DropLastBlock();

  int Buffered() const { return _buffered; }
  int Consumed() const { return _consumed; }
  uint32_t FirstTimestamp() const { return _timestamps[0]; }
  std::span<const int16_t> Unconsumed() const {
    return std::span(_samples).first(_buffered).subspan(_consumed);
  }

  /// Marks the next `count` samples, which must be there, as encoded and returns them.
  std::span<const int16_t> Consume(int count);

  /// Ends a frame.
  void DropConsumed();

 private:
  static constexpr int kMinBlock = 80;

  void DropFront(int count);

  std::array<int16_t, kCapacity> _samples{};
  std::array<uint32_t, kCapacity / kMinBlock> _timestamps{};
  int _blockSize = kMinBlock;
  int _buffered = 0;
  int _consumed = 0;
  int _blocks = 0;
};

}  // namespace kavrel
