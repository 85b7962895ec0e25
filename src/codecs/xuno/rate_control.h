// From a bottleneck to what the encoder does: the bands' rates, the noise target, the packet length
// and the padding. Packet lengths are in samples at 16 kHz.
#pragma once

#include <optional>

#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

inline constexpr int kMinRateBps = 10000;
inline constexpr int kMaxBandRateBps = 32000;
inline constexpr int kMaxRateBps = 56000;

/// Where an estimate starts at 16 kHz; at 32 kHz it starts at the top.
inline constexpr int kStartingWidebandRateBps = 20000;

struct RateSplit {
  int lowerBps = 0;
  int upperBps = 0;
  Bandwidth bandwidth = Bandwidth::k8kHz;
};

/// Everything to the lower band, as far as it can use it.
RateSplit LowerBandOnly(int bottleneckBps);

/// Nothing above kMaxRateBps. The bands' rates are targets for loud, full-band sound, and add up to
/// more than the bottleneck.
[[nodiscard]] std::optional<RateSplit> AllocateRate(int bottleneckBps);

/// The bottleneck, less what a higher one would add without changing the split.
int UsableRateBps(int bottleneckBps);

/// Negative at all rates: it is taken against a windowed, and so much smaller, residual.
double TargetSnrDb(double rateBps, int packetSamples);

/// The factor on gains and spectrum that turns a frame coded for one rate into one for another.
double ScaleBetweenRates(double fromBps, double toBps, int packetSamples);

/// Long packets at low rates, where the headers weigh most, with hysteresis.
int PacketSamplesFor(double rateBps, int currentSamples);

/// The far end learns the bottleneck only from packets sent faster than its estimate. This model of
/// the link's queue decides when to pad a short burst of them.
class XunoRateModel {
 public:
  /// For each packet in adaptive mode. Returns the length to which it should be padded.
  int MinBytes(int packetBytes, int packetSamples, double bottleneckBps, double maxDelayMs,
               Bandwidth bandwidth);

  /// For each packet in instantaneous mode.
  void CountUnpadded(int packetBytes, int packetSamples, double bottleneckBps);

 private:
  static constexpr int kStartUpPackets = 15;

  double NextMinRateBps(double packetMs, double bottleneckBps, double maxDelayMs,
                        Bandwidth bandwidth);
  void ScheduleBurst(bool exceeded, int packetMs);
  void Enqueue(int packetBytes, int packetMs, double bottleneckBps);

  int _startUpLeft = kStartUpPackets;
  int _burstLeft = 0;
  int _msSinceBurst = 0;
  bool _previousExceeded = false;
  double _stillBufferedMs = 1;
};

}  // namespace kavrel::xuno
