// The left and right gains of a signal on its way to the speakers.
#pragma once

#include <atomic>

#include "engine/mixer/audio_frame_operations.h"

namespace kavrel::engine {

/// API threads set the gains, 0..1, and the playout thread applies them.
struct StereoPan {
  void Apply(AudioFrame& frame) const { AudioFrameOperations::Pan(left, right, frame); }

  std::atomic<float> left = 1.0F;
  std::atomic<float> right = 1.0F;
};

}  // namespace kavrel::engine
