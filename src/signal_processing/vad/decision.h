// Turns the bands' evidence into the voice activity decision.
#pragma once

#include <array>
#include <cstddef>

#include "signal_processing/vad/band_model.h"
#include "signal_processing/vad/features.h"

namespace kavrel::vad {

inline constexpr int kModes = 4;

struct DecisionState {
  std::array<BandModel, kBands> bands = InitialBandModels();
  size_t mode = 0;
  int burstFrames = 0;     ///< Speech frames in a row, counted until the burst is a long one.
  int hangoverFrames = 0;  ///< Frames still to be called active after the speech has ended.
};

/// Judges a frame of 80, 160 or 240 samples and learns from it. True for speech and its hang-over.
bool KavrelVad_ModelDecision(const Features& features, size_t frameSamples, DecisionState& state);

}  // namespace kavrel::vad
