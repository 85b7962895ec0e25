#include "audio_coding/wrappers/input_buffer.h"

#include <algorithm>
#include <utility>

namespace kavrel {

int InputBuffer::Append(uint32_t timestamp, std::span<const int16_t> block) {
  // Audio of another rate or channel count cannot be part of the same frame.
  const auto size = static_cast<int>(block.size());
  if (std::exchange(_blockSize, size) != size) Clear();

  const int overflow = std::max(_buffered + size - kCapacity, 0);
  DropFront(overflow);
  std::ranges::copy(block, _samples.begin() + _buffered);
  _buffered += size;
  _timestamps[_blocks++] = timestamp;
  return overflow;
}

bool InputBuffer::DropLastBlock() {
  if (_buffered < _blockSize) return false;
  _buffered -= _blockSize;
  --_blocks;
  return true;
}

std::span<const int16_t> InputBuffer::Consume(int count) {
  const auto samples = Unconsumed().first(count);
  _consumed += count;
  return samples;
}

void InputBuffer::DropConsumed() { DropFront(std::exchange(_consumed, 0)); }

void InputBuffer::DropFront(int count) {
  const int blocks = count / _blockSize;
  std::shift_left(_samples.begin(), _samples.begin() + _buffered, count);
  std::shift_left(_timestamps.begin(), _timestamps.begin() + _blocks, blocks);
  _buffered -= count;
  _blocks -= blocks;
}

}  // namespace kavrel
