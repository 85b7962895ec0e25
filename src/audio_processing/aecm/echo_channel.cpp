/*
 * Predicts the echo in each bin as the far-end magnitude times a gain, and learns those gains. An
 * adaptive path follows the near end block by block, while a stored path supplies the estimate.
 * Process measures the log energies of both predictions, adapts, and then may copy one path over
 * the other, depending on which has been closer. The adaptive gains exist twice, in Q28 for
 * learning and in Q12 for predicting, and the two must be kept in step except for the initial cut.
 */
#include "audio_processing/aecm/echo_channel.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "audio_processing/utility/library.h"
#include "signal_processing/signal_processing.h"

namespace kavrel::aecm {
namespace {

constexpr EchoPath kNarrowbandPath = {
    2040, 1815, 1590, 1498, 1405, 1395, 1385, 1418, 1451, 1506, 1562, 1644, 1726,
    1804, 1882, 1918, 1953, 1982, 2010, 2025, 2040, 2034, 2027, 2021, 2014, 1997,
    1980, 1925, 1869, 1800, 1732, 1683, 1635, 1604, 1572, 1545, 1517, 1481, 1444,
    1405, 1367, 1331, 1294, 1270, 1245, 1239, 1233, 1247, 1260, 1282, 1303, 1338,
    1373, 1407, 1441, 1470, 1499, 1524, 1549, 1565, 1582, 1601, 1621, 1649, 1676};

constexpr EchoPath kWidebandPath = {
    2040, 1590, 1405, 1385, 1451, 1562, 1726, 1882, 1953, 2010, 2040, 2027, 2014,
    1980, 1869, 1732, 1635, 1572, 1517, 1444, 1367, 1294, 1245, 1233, 1260, 1303,
    1373, 1441, 1499, 1549, 1582, 1621, 1676, 1741, 1802, 1861, 1921, 1983, 2040,
    2102, 2170, 2265, 2375, 2515, 2651, 2781, 2922, 3075, 3253, 3471, 3738, 3976,
    4151, 4258, 4308, 4288, 4270, 4253, 4237, 4179, 4086, 3947, 3757, 3484, 3153};

// A Q12 gain of 2040 is about one half. Q28 adds 16 bits, so the largest 16-bit gain still fits 32
// bits, and a nonnegative Q28 gain shifted back fits 16.
constexpr int kPathQ = 12;
constexpr int kAdaptiveQ = 28;
constexpr uint32_t kMinFarMagnitude = 16;  // A weaker bin is not learnt from.
constexpr int kValidationBlocks = 30;

int EchoLogEnergyQ8(const EchoPath& path, const Magnitudes& farEnd) {
  // A single product can come close to the 32-bit limit, so the sum needs 64 bits.
  const int64_t sum = std::inner_product(path.begin(), path.end(), farEnd.bins.begin(), int64_t{0});
  return LogEnergyQ8(sum, kPathQ + farEnd.q);
}

// Less than 29/32, about 91 percent: 90 is clearly less than 100, 91 is not.
bool IsClearlyLess(int a, int b) { return 32 * a < 29 * b; }

// A number with the count of its fraction bits.
struct Scaled {
  int32_t value;
  int q;
};

// The near end less the predicted echo, in the finest scale that leaves both two bits of headroom.
Scaled PredictionError(int32_t channelQ28, const BinObservation& seen) {
  const auto channel = static_cast<uint32_t>(channelQ28);
  // The product of two numbers has at most as many bits as both together, so the excess over 32 is
  // dropped from the channel first. A gain of 2040 << 16 has 27 bits and a magnitude of 1000 has
  // 10, so 5 are dropped.
  const int dropped =
      std::max(32 - KavrelSpl_NormUint32(channel) - KavrelSpl_NormUint32(seen.farEnd), 0);
  const uint32_t echo = Shifted(channel, -dropped) * seen.farEnd;
  const int echoQ = kAdaptiveQ + seen.farQ - dropped;

  // Zero has no leading one to align, so it counts as 32 zeros and restricts the common scale
  // least.
  const int nearZeros = seen.nearEnd != 0 ? KavrelSpl_NormUint32(seen.nearEnd) : 32;
  const int finestNearQ = seen.nearQ + nearZeros - 2;
  const int finestEchoQ = echoQ + KavrelSpl_NormUint32(echo) - 2;
  // The coarser of the two scales keeps both terms below 2^30, so their difference fits a signed
  // 32-bit number.
  const int q = std::min(finestNearQ, finestEchoQ);
  return {static_cast<int32_t>(Shifted(seen.nearEnd, q - seen.nearQ) - Shifted(echo, q - echoQ)),
          q};
}

int32_t ShiftedWithSaturation(int32_t value, int count) {
  // The norm is how far a value can be shifted left without overflow: 1 << 20 allows 10, so a
  // count of 11 saturates. Zero never overflows and is passed on.
  if (value != 0 && KavrelSpl_NormInt32(value) < count) {
    return value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  }
  return Shifted(value, count);
}

}  // namespace

const EchoPath& DefaultEchoPath(int sampleRateHz) {
  return sampleRateHz == apm::kNarrowbandRateHz ? kNarrowbandPath : kWidebandPath;
}

// error x far / far^2, with far^2 rounded to a power of two. Higher bins take smaller steps.
std::optional<int32_t> ChannelCorrectionQ28(int32_t channelQ28, const BinObservation& seen, int bin,
                                            int stepShift) {
  // The limit is shifted into the far end's Q-domain: at farQ 3 a magnitude must exceed 128. This
  // also rules out zero for the steps below.
  if (seen.farEnd <= kMinFarMagnitude << seen.farQ) return std::nullopt;
  const Scaled error = PredictionError(channelQ28, seen);
  if (error.value == 0) return std::nullopt;
  const int farZeros = KavrelSpl_NormUint32(seen.farEnd);
  // As in PredictionError, but for 31 bits, since this product is signed. Shifting the absolute
  // value makes both signs lose their low bits alike.
  const int dropped = std::max(32 - KavrelSpl_NormInt32(error.value) - farZeros, 0);
  const int32_t magnitude =
      Shifted(std::abs(error.value), -dropped) * static_cast<int32_t>(seen.farEnd);
  const int32_t product = (error.value < 0 ? -magnitude : magnitude) / (bin + 1);
  const int toChannelScale = dropped + kAdaptiveQ + seen.farQ - error.q;
  // A far magnitude of 1000 has 22 leading zeros, so far^2 is taken as 2^16. Each further unit of
  // stepShift halves the step.
  return ShiftedWithSaturation(product, toChannelScale - stepShift - 2 * (30 - farZeros));
}

void EchoChannel::Load(const EchoPath& path) {
  // Must come first, because RestoreAdaptive copies from the stored path. The errors and threshold
  // of the old path are then forgotten.
  _stored = path;
  RestoreAdaptive();
  _validation = {};
}

EchoEstimate EchoChannel::Process(const Magnitudes& farEnd, const Magnitudes& nearEnd,
                                  const FarEndActivity& activity, bool starting) {
  // Measured before adapting, so that the adaptive path is judged on a block it has not yet learnt
  // from.
  MeasureEnergies(farEnd, nearEnd);
  if (activity.IsActive() && _awaitingFirstActivity) {
    ScaleDownInitialPath();
  }
  if (const int stepShift = activity.StepShift(starting); stepShift != 0) {
    Adapt(farEnd, nearEnd, stepShift);
  }

  // During the start the stored path simply follows the adaptive one while the far end is active.
  // Later it takes 30 loud blocks without a break to reach Validate.
  if (activity.IsActive() && starting) {
    _stored = _adaptive;
  } else if (!activity.IsLoud()) {
    _validation.loudBlocks = 0;
  } else if (++_validation.loudBlocks >= kValidationBlocks) {
    Validate();
  }

  // The mismatch belongs to the stored path as measured above, even if that path has just been
  // replaced. The products carry 12 more fraction bits than farQ tells.
  EchoEstimate estimate{.farQ = farEnd.q,
                        .mismatchQ8 = std::abs(_energies[0].nearEnd - _energies[0].storedEcho)};
  std::ranges::transform(_stored, farEnd.bins, estimate.bins.begin(), std::multiplies<int32_t>());
  return estimate;
}

void EchoChannel::MeasureEnergies(const Magnitudes& farEnd, const Magnitudes& nearEnd) {
  // Index 0 is the newest block and the oldest drops out; Validate sums over the whole history.
  std::shift_right(_energies.begin(), _energies.end(), 1);
  _energies[0] = {.nearEnd = LogEnergyQ8(nearEnd),
                  .adaptiveEcho = EchoLogEnergyQ8(_adaptive, farEnd),
                  .storedEcho = EchoLogEnergyQ8(_stored, farEnd)};
}

// An initial path that predicts more echo than there is signal is cut to an eighth, block after
// block until it no longer does. The Q28 gains stay, so a bin that then adapts takes the cut back.
void EchoChannel::ScaleDownInitialPath() {
  constexpr int kCutBits = 3;
  _awaitingFirstActivity = _energies[0].adaptiveEcho > _energies[0].nearEnd;
  if (_awaitingFirstActivity) {
    for (int16_t& gain : _adaptive) {
      gain >>= kCutBits;
    }
    // An eighth is three halvings, each worth 256 in a Q8 base-2 logarithm, so the energy need not
    // be measured again.
    _energies[0].adaptiveEcho -= kCutBits * 256;
  }
}

void EchoChannel::Adapt(const Magnitudes& farEnd, const Magnitudes& nearEnd, int stepShift) {
  for (size_t bin = 0; bin < kBins; ++bin) {
    const BinObservation seen{farEnd.bins[bin], farEnd.q, nearEnd.bins[bin], nearEnd.q};
    int32_t& gainQ28 = _adaptiveQ28[bin];
    if (const auto correction =
            ChannelCorrectionQ28(gainQ28, seen, static_cast<int>(bin), stepShift)) {
      // Gains relate magnitudes, so they stay at zero or above; PredictionError relies on that
      // when it reads them as unsigned.
      gainQ28 = std::max(KavrelSpl_AddSatInt32(gainQ28, *correction), 0);
      _adaptive[bin] = static_cast<int16_t>(gainQ28 >> (kAdaptiveQ - kPathQ));
    }
  }
}

// Lets whichever path has predicted the near end clearly better replace the other.
void EchoChannel::Validate() {
  int storedError = 0;
  int adaptiveError = 0;
  for (const LogEnergies& energies : _energies) {
    storedError += std::abs(energies.storedEcho - energies.nearEnd);
    adaptiveError += std::abs(energies.adaptiveEcho - energies.nearEnd);
  }

  Validation& state = _validation;
  // Falling back to the stored path takes a clear win in two validations running. The adaptive
  // path needs one clear win, but both its latest errors must be below the threshold.
  if (IsClearlyLess(storedError, adaptiveError) &&
      IsClearlyLess(state.previousStoredError, state.previousAdaptiveError)) {
    RestoreAdaptive();
  } else if (IsClearlyLess(adaptiveError, storedError) &&
             std::max(adaptiveError, state.previousAdaptiveError) < state.threshold) {
    _stored = _adaptive;
    if (state.threshold == Validation{}.threshold) {
      state.threshold = adaptiveError + state.previousAdaptiveError;
    } else {  // Halfway to 1.6 times the error.
      // With a threshold of 1600 and an error of 800, this adds (800 - 1000) * 205 >> 8 = -161 and
      // gives 1439, about halfway to 1280.
      state.threshold += ((adaptiveError - ((state.threshold * 5) >> 3)) * 205) >> 8;
    }
  }
  state.loudBlocks = 0;
  state.previousStoredError = storedError;
  state.previousAdaptiveError = adaptiveError;
}

void EchoChannel::RestoreAdaptive() {
  // Both forms are overwritten together, which also discards what was learnt below Q12 precision.
  _adaptive = _stored;
  std::ranges::transform(_stored, _adaptiveQ28.begin(),
                         [](int32_t gain) { return gain << (kAdaptiveQ - kPathQ); });
}

}  // namespace kavrel::aecm
