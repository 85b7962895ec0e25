/*
 * Filters the low band of each capture channel in place, carrying two past inputs and outputs per
 * channel from frame to frame.
 */
#include "audio_processing/components/high_pass_filter_impl.h"

#include "signal_processing/fixed_point.h"

namespace kavrel {
namespace {

// In Q12. The signs of a1 and a2 are such that all five products are added.
struct Coefficients {
  int32_t b0, b1, b2, a1, a2;
};

// In both sets b0 + b1 + b2 is zero, as in 3798 - 7596 + 3798, so a constant input is blocked.
constexpr Coefficients kNarrowband{3798, -7596, 3798, 7807, -3733};
constexpr Coefficients kWideband{4012, -8024, 4012, 8002, -3913};

}  // namespace

int HighPassFilterImpl::Initialize() {
  _states = {};
  return AudioProcessing::kNoError;
}

void HighPassFilterImpl::ProcessCaptureAudio(AudioBuffer& audio) {
  if (!_enabled) return;
  const auto count = static_cast<size_t>(audio.samples_per_split_channel());
  for (int channel = 0; channel < audio.num_channels(); ++channel) {
    Filter(_states[channel], {audio.low_pass_split_data(channel), count});
  }
}

int HighPassFilterImpl::Enable(bool enable) {
  ScopedLock lock(_module.crit());
  // Only a filter that was off is cleared, so enabling it twice keeps its history.
  return _enabled.exchange(enable) ? AudioProcessing::kNoError : Initialize();
}

void HighPassFilterImpl::Filter(FilterState& state, std::span<int16_t> samples) const {
  const Coefficients c =
      _module.sample_rate_hz() == apm::kNarrowbandRateHz ? kNarrowband : kWideband;
  auto& [x, y] = state;
  for (int16_t& sample : samples) {
    // The high parts are halves of past outputs, so the sum is doubled below.
    const int32_t feedback =
        c.a1 * y[0].high + c.a2 * y[1].high + ((c.a1 * y[0].lowQ15 + c.a2 * y[1].lowQ15) >> 15);
    const int32_t outputQ12 = 2 * feedback + c.b0 * sample + c.b1 * x[0] + c.b2 * x[1];
    x = {sample, x[0]};
    // An output of 5 is 20480 in Q12: high is 2 and lowQ15 is 16384, or 0.5, together half of 5.
    // The unsaturated value is kept.
    y = {Output{.high = outputQ12 >> 13, .lowQ15 = (outputQ12 & 0x1FFF) << 2}, y[0]};
    sample = SaturateTo<int16_t>(RoundingShiftRight(outputQ12, 12));
  }
}

}  // namespace kavrel
