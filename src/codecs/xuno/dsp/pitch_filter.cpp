/*
 * Runs one recursion for both pitch filters: the sum of input and output, one lag back, is
 * interpolated, scaled by the gain, damped and then subtracted by the pre-filter or added by the
 * post-filter. Recursion works on a copy of the state and glides lag and gain in steps of 12
 * samples; what is to last goes back through Store. A trial of gains skips Store and instead
 * derives how the output responds to each gain.
 */
#include "codecs/xuno/dsp/pitch_filter.h"

#include <span>

namespace kavrel::xuno {
namespace {

constexpr int kHistory = XunoPitchFilterState::kHistory;
constexpr int kLongest = kHalfBandSamples + kLookahead;
constexpr int kStepsPerSubFrame = 5;
constexpr int kStepSamples = kPitchSubFrameSamples / kStepsPerSubFrame;
constexpr int kSteps = kPitchSubFrames * kStepsPerSubFrame;
constexpr int kPhases = 8;
constexpr double kFilterDelay = 1.5;

using Taps = std::array<double, 9>;
using Damping = std::array<double, 5>;

// The taps sum to 1, so low frequencies pass at full strength, while the alternating sum 0.64 -
// 0.5 - 0.14 = 0 removes the highest one. Being symmetric, they add a delay of two samples.
constexpr Damping kDampingTaps = {-0.07, 0.25, 0.64, 0.25, -0.07};

constexpr std::array<Taps, kPhases> kInterpolator = [] {
  std::array<Taps, kPhases> rows = {{
      {-0.02239172458614, 0.06653315052934, -0.16515880017569, 0.60701333734125, 0.64671399919202,
       -0.20249000396417, 0.09926548334755, -0.04765933793109, 0.01754159521746},
      {-0.01985640750434, 0.05816126837866, -0.13991265473714, 0.44560418147643, 0.79117042386876,
       -0.20266133815188, 0.09585268418555, -0.04533310458084, 0.01654127246314},
      {-0.01463300534216, 0.0422988847506, -0.09897034715253, 0.28284326017787, 0.90385267956632,
       -0.16976950138649, 0.07704272393639, -0.03584218578311, 0.01295781500709},
      {-0.00764851320885, 0.02184035544377, -0.04985561057281, 0.13083306574393, 0.97545011664662,
       -0.10177807997561, 0.04400901776474, -0.02010737175166, 0.00719783432422},
      {0, 0, 0, 0, 1, 0, 0, 0, 0},
  }};
  // Phases 5, 6 and 7 mirror 3, 2 and 1.
  for (int phase = 5; phase < kPhases; ++phase) {
    std::reverse_copy(rows[kPhases - phase].begin(), rows[kPhases - phase].end(),
                      rows[phase].begin());
  }
  return rows;
}();

/// The parameters of 12 samples.
struct Step {
  double gain;
  int delay;
  int phase;

  /// The value one lag before `signal[index]`.
  double Delayed(std::span<const double> signal, int index) const {
    const Taps& taps = kInterpolator[phase];
    // Reads up to `signal[index - delay + 8]`, so the delay must be at least 9 to stay behind the
    // current sample, and at most kHistory to stay inside the array at the frame's start.
    const double* x = &signal[index - delay];
    return (x[0] * taps[0] + x[1] * taps[1] + x[2] * taps[2]) +
           (x[3] * taps[3] + x[4] * taps[4] + x[5] * taps[5]) +
           (x[6] * taps[6] + x[7] * taps[7] + x[8] * taps[8]);
  }
};

Step MakeStep(double lag, double gain) {
  // A lag of 49.95 gives delay 52 and phase 4, which picks the sample 52 - 4 = 48 back; the
  // damping adds 2, for 50 in all. A phase is an eighth of a sample.
  const int delay = Nearest(lag + kFilterDelay + 0.5);
  const int phase = std::max(Nearest(kPhases * (delay - (lag + kFilterDelay)) - 0.5), 0);
  // Phase 8 is the same position as phase 0 with a delay one shorter.
  return phase < kPhases ? Step{gain, delay, phase} : Step{gain, delay - 1, 0};
}

double Damp(Damping& state, double newest) {
  state = {newest, state[0], state[1], state[2], state[3]};
  return kDampingTaps[0] * (state[0] + state[4]) + kDampingTaps[1] * (state[1] + state[3]) +
         kDampingTaps[2] * state[2];
}

/// The lookahead continues with the frame's last step.
int StepOf(int sample) { return std::min(sample / kStepSamples, kSteps - 1); }

/// One frame of the recursion, on a copy of the state.
class Recursion {
 public:
  // A first lag above 1.5 times the old one or below 0.67 times it, such as 80 or 30 after 50,
  // counts as a jump, and the first sub-frame then holds its own lag and gain throughout. `pitch`
  // is kept by reference and must outlive this object.
  Recursion(const XunoPitchFilterState& state, const PitchTrack& pitch)
      : _pitch(pitch),
        _jumps(pitch.lags[0] > 1.5 * state.lag || pitch.lags[0] < 0.67 * state.lag),
        _damping(state.damping) {
    std::ranges::copy(state.history, _signal.begin());
    Glide(_jumps ? pitch.lags[0] : state.lag, _jumps ? pitch.gains[0] : state.gain);
  }

  /// Continues up to sample `end`. The sign of the periodic term is -1 to remove it, 1 to add it.
  void Run(std::span<const double> in, std::span<double> out, int end, double sign) {
    Damping damping = _damping;
    for (int n = _done; n < end; ++n) {
      const Step& step = _steps[StepOf(n)];
      _delayed[n] = step.Delayed(_signal, kHistory + n);
      out[n] = in[n] + sign * Damp(damping, step.gain * _delayed[n]);
      // Storing the sum makes the two signs inverse: y = x - D(x + y) rearranges to x = y + D(y +
      // x), so both filters see the same signal if their gains agree.
      _signal[kHistory + n] = in[n] + out[n];
    }
    _damping = damping;
    _done = end;
  }

  void Store(XunoPitchFilterState& state) const {
    // The kHistory values that end at sample `_done`, so whatever has been run by now becomes part
    // of the state.
    std::copy_n(_signal.begin() + _done, kHistory, state.history.begin());
    state.damping = _damping;
    state.lag = _pitch.lags.back();
    state.gain = _pitch.gains.back();
  }

  /// Of the pre-filter's output by one gain, after a run through the lookahead.
  void Derivative(int subFrame, HalfBandWithLookahead& derivative) const {
    std::array<double, kHistory + kLongest> signal{};
    Damping damping{};
    // Earlier samples do not depend on this gain, so their derivative stays 0.
    for (int n = subFrame * kPitchSubFrameSamples; n < kLongest; ++n) {
      const int index = StepOf(n);
      const Step& step = _steps[index];
      // The product rule: the gain acts on the derivative's own past, and its share acts on the
      // delayed signal saved by Run. The input does not depend on the gains, so it drops out.
      signal[kHistory + n] = -Damp(damping, step.gain * step.Delayed(signal, kHistory + n) +
                                                Share(subFrame, index) * _delayed[n]);
    }
    std::copy(signal.begin() + kHistory, signal.end(), derivative.begin());
  }

 private:
  /// Moves the lag and gain to each sub-frame's values in five steps.
  void Glide(double fromLag, double fromGain) {
    for (int k = 0; k < kPitchSubFrames; ++k) {
      const double lagStep = (_pitch.lags[k] - fromLag) / kStepsPerSubFrame;
      const double gainStep = (_pitch.gains[k] - fromGain) / kStepsPerSubFrame;
      for (int i = 0; i < kStepsPerSubFrame; ++i) {
        fromLag += lagStep;
        fromGain += gainStep;
        _steps[k * kStepsPerSubFrame + i] = MakeStep(fromLag, fromGain);
      }
      // Restarts from the exact values, so that rounding in the five additions does not build up.
      fromLag = _pitch.lags[k];
      fromGain = _pitch.gains[k];
    }
  }

  /// A sub-frame's gain fades in over that sub-frame and out over the next.
  double Share(int subFrame, int step) const {
    // Must mirror Glide. Sub-frame 1 has shares of 0.2 to 1 over steps 5 to 9, then 0.8 down to 0
    // over steps 10 to 14. After a jump, gain 0 applies in full from the first step.
    const int pastPeak = step + 1 - (subFrame + 1) * kStepsPerSubFrame;
    if (_jumps && subFrame == 0 && pastPeak < 0) return 1;
    return std::max(kStepsPerSubFrame - std::abs(pastPeak), 0) * (1.0 / kStepsPerSubFrame);
  }

  const PitchTrack& _pitch;
  const bool _jumps;  ///< The lag is too far from the last one to glide there.
  std::array<Step, kSteps> _steps;
  // Filled as far as kHistory + `_done`; later entries are unset until Run gets there.
  std::array<double, kHistory + kLongest> _signal;
  HalfBandWithLookahead _delayed;
  Damping _damping;
  int _done = 0;
};

HalfBand FilterFrame(const HalfBand& in, XunoPitchFilterState& state, const PitchTrack& pitch,
                     double sign) {
  HalfBand out;
  Recursion recursion(state, pitch);
  recursion.Run(in, out, kHalfBandSamples, sign);
  recursion.Store(state);
  return out;
}

}  // namespace

HalfBand KavrelXuno_PitchPreFilter(const HalfBand& in, XunoPitchFilterState& state,
                                   const PitchTrack& pitch) {
  return FilterFrame(in, state, pitch, -1);
}

HalfBandWithLookahead KavrelXuno_PitchPreFilterLookahead(const HalfBandWithLookahead& in,
                                                         XunoPitchFilterState& state,
                                                         const PitchTrack& pitch) {
  HalfBandWithLookahead out;
  Recursion recursion(state, pitch);
  recursion.Run(in, out, kHalfBandSamples, -1);
  // Must come between the two runs. The lookahead samples return at the start of the next frame,
  // so keeping them in the state would filter them twice.
  recursion.Store(state);
  recursion.Run(in, out, kLongest, -1);
  return out;
}

PitchFilterResponse KavrelXuno_PitchPreFilterGains(const HalfBandWithLookahead& in,
                                                   const XunoPitchFilterState& state,
                                                   const PitchTrack& pitch) {
  PitchFilterResponse response;
  Recursion recursion(state, pitch);
  recursion.Run(in, response.out, kLongest, -1);
  // Needs the run above to reach the end of the lookahead, because the derivatives read its
  // delayed values.
  for (int k = 0; k < kPitchSubFrames; ++k) recursion.Derivative(k, response.derivatives[k]);
  return response;
}

HalfBand KavrelXuno_PitchPostFilter(const HalfBand& in, XunoPitchFilterState& state,
                                    PitchTrack pitch) {
  // Changes this function's own copy. The state then stores the enlarged last gain, so the next
  // frame glides on from the value really used.
  for (double& gain : pitch.gains) gain *= kPostFilterEnhancement;
  return FilterFrame(in, state, pitch, 1);
}

}  // namespace kavrel::xuno
