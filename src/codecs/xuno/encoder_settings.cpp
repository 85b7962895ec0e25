// The encoder's rates, packet lengths and size limits.
#include "codecs/xuno/encoder.h"

namespace kavrel::xuno {
namespace {

constexpr int kMinLimitBytes = 120;
// The byte limit is truncated, so 53401 to 53599 bit/s would also give the full 200 bytes per 30
// ms and look unclamped. SetMaxRate compares with this rate to report them as out of range.
constexpr int kMaxWidebandLimitBps = 53400;

bool IsBandRate(int rateBps) { return rateBps >= kMinRateBps && rateBps <= kMaxBandRateBps; }
bool IsPacketMs(int packetMs) { return packetMs == 30 || packetMs == 60; }

/// The tighter the limit, the larger the lower band's share of it.
int LowerBandShare(int limitBytes) {
  // The three pieces meet: 250 bytes give 200 by the middle formula and 251 give 200 by the first,
  // while 200 and 201 both give 180. At the minimum of 120 the lower band gets 100.
  if (limitBytes > 250) return limitBytes * 4 / 5;
  return limitBytes > 200 ? limitBytes * 2 / 5 + 100 : limitBytes - 20;
}

}  // namespace

// WidestLimits reads the sample rate through _rates, so _rates has to stay declared ahead of
// _limits.
Encoder::Encoder(bool adaptive, Bandwidth bandwidth, const SampleRates& rates,
                 XunoBandwidthEstimator& estimator)
    : _rates(rates),
      _estimator(estimator),
      _adaptive(adaptive),
      _bandwidth(bandwidth),
      _limits(WidestLimits()) {
  StartBands();
}

// Puts both bands back to their defaults, which discards their rates and limits as well as their
// signal history. The bandwidth, the user's limits and the rate model are kept.
void Encoder::StartBands() {
  _lower = {};
  _upper = {};
  _lower.settings.adaptsPacketLength = _adaptive;
  if (_adaptive && !IsSuperWideband()) _lower.settings.nextPacketSamples = kLongPacketSamples;
}

Encoder::UserLimits Encoder::WidestLimits() const {
  return IsSuperWideband() ? UserLimits{600, 600} : UserLimits{400, 200};
}

// Only the 32 kHz case can fail, above kMaxRateBps; at 16 kHz the excess is cut off.
std::optional<RateSplit> Encoder::Split(int rateBps) const {
  return IsSuperWideband() ? AllocateRate(rateBps) : LowerBandOnly(rateBps);
}

// Settings count samples at 16 kHz, so 30 ms is stored as 480 and reported as 960 at 32 kHz.
int Encoder::NextPacketSamples() const {
  return _lower.settings.nextPacketSamples * (IsSuperWideband() ? 2 : 1);
}

Outcome Encoder::Control(int rateBps, int packetMs) {
  if (_adaptive) return Failure(kXunoWrongMode);
  const auto split = Split(rateBps);
  if (!split) return Failure();
  const bool hasUpperBand = split->bandwidth != Bandwidth::k8kHz;
  // An upper band exists only in 30 ms packets. At 32 kHz, 37999 bit/s still allows 60 ms, but
  // 38000 brings in the upper band and does not.
  if (hasUpperBand && packetMs != 30) return Failure(kXunoBadFrameSize);

  if (!IsBandRate(split->lowerBps)) return Failure(kXunoBadRate);
  _lower.settings.rateBps = split->lowerBps;
  if (!IsPacketMs(packetMs)) return Failure(kXunoBadFrameSize);
  _lower.settings.nextPacketSamples = packetMs * kSamplesPerMs;
  if (hasUpperBand) _upper.rateBps = split->upperBps;
  SetBandwidth(split->bandwidth);
  // Keeps the rate as requested, not as split, so that OnSampleRateChanged can divide it anew.
  _fixedRateBps = rateBps;
  return {};
}

// Zero for the rate or the packet length means that it stays as it is.
Outcome Encoder::ControlAdaptation(int rateBps, int packetMs, bool enforcePacketLength) {
  if (!_adaptive) return Failure(kXunoWrongMode);
  if (IsSuperWideband() && packetMs != 30) return Failure();

  _lower.settings.adaptsPacketLength = !enforcePacketLength;
  if (rateBps != 0) {
    const auto split = AllocateRate(rateBps);
    if (!split) return Failure();
    _bandwidth = split->bandwidth;
    _estimator.SetSendRate(rateBps);
  }
  if (packetMs == 0) return {};
  if (!IsPacketMs(packetMs)) return Failure(kXunoBadFrameSize);
  _lower.settings.nextPacketSamples = packetMs * kSamplesPerMs;
  return {};
}

void Encoder::FollowEstimator() {
  // An upper band is added only once the estimate is well clear of the threshold, and the widest
  // one only when asked for.
  int rateBps = _estimator.SendRateBps();
  // Hysteresis: AllocateRate adds the upper band from 38000 bit/s, so 40000 is lowered to 37000
  // while there is none, yet keeps an upper band that is already coded.
  if (_bandwidth == Bandwidth::k8kHz && rateBps < 41000) rateBps = std::min(rateBps, 37000);
  // 46000 is below the 50000 bit/s at which the widest split begins, so a rising estimate alone
  // cannot reach it.
  if (_bandwidth != Bandwidth::k16kHz) rateBps = std::min(rateBps, 46000);

  const RateSplit split = Split(rateBps).value_or(RateSplit{});
  _lower.settings.rateBps = split.lowerBps;
  _upper.rateBps = split.upperBps;
  if (split.bandwidth != Bandwidth::k8kHz) _lower.settings.nextPacketSamples = kFrameSamples;
  SetBandwidth(split.bandwidth);
}

// The limits depend on whether the lower band shares the packet, so a change of bandwidth has to
// distribute them again.
void Encoder::SetBandwidth(Bandwidth bandwidth) {
  if (bandwidth == _bandwidth) return;
  _bandwidth = bandwidth;
  ApplyLimits();
}

bool Encoder::SetMaxPayloadBytes(int bytes) {
  _limits.packetBytes = std::clamp(bytes, kMinLimitBytes, WidestLimits().packetBytes);
  ApplyLimits();
  return _limits.packetBytes == bytes;
}

bool Encoder::SetMaxRate(int rateBps) {
  // Bits per second times 0.03 s, over 8: 32000 bit/s gives 120 bytes, the smallest limit. The
  // product is formed in 64 bits because three times a large rate overflows an int.
  const auto bytes = static_cast<int>(int64_t{rateBps} * 3 / 800);
  _limits.bytesPer30Ms = std::clamp(bytes, kMinLimitBytes, WidestLimits().bytesPer30Ms);
  ApplyLimits();
  return _limits.bytesPer30Ms == bytes && (IsSuperWideband() || rateBps <= kMaxWidebandLimitBps);
}

void Encoder::ApplyLimits() {
  const int limit30Ms = std::min(_limits.packetBytes, _limits.bytesPer30Ms);
  if (_bandwidth == Bandwidth::k8kHz) {
    _lower.settings.limitBytes30Ms = limit30Ms;
    // With 400 bytes per packet and 150 per 30 ms, a 60 ms packet may take 300.
    _lower.settings.limitBytes60Ms = std::min(_limits.packetBytes, 2 * _limits.bytesPer30Ms);
  } else {
    _lower.settings.limitBytes30Ms = LowerBandShare(limit30Ms);
    // The whole limit, not the remainder: the upper band gets what the lower band's stream
    // actually leaves of it.
    _upper.packetLimitBytes = limit30Ms;
  }
}

// Expects _rates to hold the new rate already. Going to 32 kHz restarts both bands, whereas going
// to 16 kHz leaves the lower band running and drops the upper one. In adaptive mode,
// FollowEstimator settles the rates at the next packet.
void Encoder::OnSampleRateChanged() {
  _limits = WidestLimits();
  // Read before StartBands resets it.
  const int oldPacketSamples = _lower.settings.nextPacketSamples;
  if (IsSuperWideband()) {
    StartBands();
  } else {
    _bandwidth = Bandwidth::k8kHz;
    _upper.encoder.Skip();
  }
  if (_adaptive) return;

  // At 16 kHz any rate could be set, however high.
  const RateSplit split = Split(std::min(_fixedRateBps, kMaxRateBps)).value_or(RateSplit{});
  // A 60 ms setting survives the move to 32 kHz only if the rate is too low for an upper band.
  const bool keepsLength = IsSuperWideband() && split.bandwidth == Bandwidth::k8kHz;
  _bandwidth = split.bandwidth;
  _lower.settings.rateBps = split.lowerBps;
  _lower.settings.nextPacketSamples = keepsLength ? oldPacketSamples : kFrameSamples;
  _upper.rateBps = split.upperBps;
}

}  // namespace kavrel::xuno
