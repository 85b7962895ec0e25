// Both echo controls are called with frames of 80 samples but work on blocks of 64. The framer
// converts between the two, which delays the signal by 48 samples.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "audio_processing/utility/ring_buffer.h"

namespace kavrel::apm {

inline constexpr int kFrameSamples = 80;
inline constexpr int kBlockSamples = 64;

using Frame = std::array<int16_t, kFrameSamples>;
using Block = std::array<int16_t, kBlockSamples>;

template <size_t kInputs, size_t kOutputs>
class BlockFramer {
 public:
  using InputBlocks = std::array<Block, kInputs>;
  using OutputBlocks = std::array<Block, kOutputs>;

  BlockFramer() {
    std::ranges::generate(_inputs, [] { return MakeRingBuffer(kQueueSamples); });
    std::ranges::generate(_outputs, [] { return MakeRingBuffer(kQueueSamples); });
  }

  /// Queues one frame of every input, calls processBlock(const InputBlocks&, OutputBlocks&) for
  /// each complete block, and delivers one frame of every output; an output may overwrite an input.
  /// Streams that are not in use are always null.
  template <typename ProcessBlock>
  void Process(const std::array<const int16_t*, kInputs>& in,
               const std::array<int16_t*, kOutputs>& out, ProcessBlock processBlock) {
    for (size_t i = 0; i < kInputs; ++i) {
      if (in[i] != nullptr) {
        KavrelRingBuffer_Write(_inputs[i].get(), in[i], kFrameSamples);
      }
    }
    while (KavrelRingBuffer_Available(_inputs[0].get()) >= kBlockSamples) {
      OutputBlocks result{};
      processBlock(ReadBlocks(), result);
      for (size_t i = 0; i < kOutputs; ++i) {
        if (out[i] != nullptr) {
          KavrelRingBuffer_Write(_outputs[i].get(), result[i].data(), kBlockSamples);
        }
      }
    }
    for (size_t i = 0; i < kOutputs; ++i) {
      if (out[i] != nullptr) {
        DeliverFrame(_outputs[i].get(), out[i]);
      }
    }
  }

 private:
  static constexpr int kQueueSamples = kFrameSamples + kBlockSamples;

  InputBlocks ReadBlocks() {
    InputBlocks blocks{};
    for (size_t i = 0; i < kInputs; ++i) {
      KavrelRingBuffer_Read(_inputs[i].get(), blocks[i].data(), kBlockSamples);
    }
    return blocks;
  }

  /// The first three frames fall short and are padded, which builds up the delay.
  static void DeliverFrame(RingBuffer* queue, int16_t* out) {
    const int shortfall = kFrameSamples - KavrelRingBuffer_Available(queue);
    if (shortfall > 0) {
      KavrelRingBuffer_Stuff(queue, shortfall);
    }
    KavrelRingBuffer_Read(queue, out, kFrameSamples);
  }

  std::array<OwnedRingBuffer, kInputs> _inputs;
  std::array<OwnedRingBuffer, kOutputs> _outputs;
};

}  // namespace kavrel::apm
