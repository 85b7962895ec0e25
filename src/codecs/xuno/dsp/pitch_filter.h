// The long-term filters that take the pitch harmonics out of the low half-band and put them back.
#pragma once

#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

/// Below this the interpolator would read samples that do not exist yet.
inline constexpr double kMinFilterLag = 7;

/// The post-filter restores more periodicity than was removed, which hides noise between harmonics.
inline constexpr double kPostFilterEnhancement = 1.3;

struct XunoPitchFilterState {
  static constexpr int kHistory = 190;

  std::array<double, kHistory> history{};  ///< Of input plus output.
  std::array<double, 5> damping{};         ///< Newest first.
  double lag = 50;
  double gain = 0;
};

struct PitchTrack {
  PitchLags lags{};
  PitchGains gains{};
};

struct PitchFilterResponse {
  HalfBandWithLookahead out;
  std::array<HalfBandWithLookahead, kPitchSubFrames> derivatives;  ///< Of `out`, by each gain.
};

HalfBand KavrelXuno_PitchPreFilter(const HalfBand& in, XunoPitchFilterState& state,
                                   const PitchTrack& pitch);

/// The state advances by the frame alone.
HalfBandWithLookahead KavrelXuno_PitchPreFilterLookahead(const HalfBandWithLookahead& in,
                                                         XunoPitchFilterState& state,
                                                         const PitchTrack& pitch);

/// Tries a set of gains.
PitchFilterResponse KavrelXuno_PitchPreFilterGains(const HalfBandWithLookahead& in,
                                                   const XunoPitchFilterState& state,
                                                   const PitchTrack& pitch);

/// The inverse of a pre-filter with kPostFilterEnhancement times the gains.
HalfBand KavrelXuno_PitchPostFilter(const HalfBand& in, XunoPitchFilterState& state,
                                    PitchTrack pitch);

}  // namespace kavrel::xuno
