/*
 * Tracks the rate and delay of both directions of a call. OnPacket takes the far end's report from
 * a received header into the _send averages, and gives the packet's timing and size to _incoming.
 * NextReport turns the _incoming estimate into an index for the far end, using the same rate
 * tables that decode such an index here, so both ends must agree on them.
 */
#include "codecs/xuno/bandwidth_estimator.h"

#include "codecs/xuno/coding/headers.h"
#include "codecs/xuno/rate_control.h"
#include "platform/trace.h"

namespace kavrel::xuno {
namespace {

constinit const Tracer trace(kTraceAudioCoding);

constexpr size_t kHeaderBytesRead = 10;
constexpr int kMinDelayMs = 5;
constexpr int kMaxDelayMs = 25;

// Each rate is about 11 % above the one before. Twelve rates fill only half of the indexes, and
// the other half repeats them with the jitter flag set.
constexpr std::array<float, 12> kWidebandRatesBps = {10000.0f, 11115.3f, 12355.1f, 13733.1f,
                                                     15264.8f, 16967.3f, 18859.8f, 20963.3f,
                                                     23301.4f, 25900.3f, 28789.0f, 32000.0f};
// The first eight rates are those of the wideband table, and from there the steps are even, at
// about 2190 bit/s. These rates take up all the indexes, so none is left to carry a jitter flag.
constexpr std::array<float, kBandwidthIndexes> kSuperWidebandRatesBps = {
    10000.0f, 11115.3f, 12355.1f, 13733.1f, 15264.8f, 16967.3f, 18859.8f, 20963.3f,
    23153.1f, 25342.9f, 27532.7f, 29722.5f, 31912.3f, 34102.1f, 36291.9f, 38481.7f,
    40671.4f, 42861.2f, 45051.0f, 47240.8f, 49430.6f, 51620.4f, 53810.2f, 56000.0f};

std::span<const float> RatesBps(SampleRate rate) {
  if (rate == SampleRate::k16kHz) return kWidebandRatesBps;
  return kSuperWidebandRatesBps;
}

int StartingRateBps(SampleRate rate) {
  return rate == SampleRate::k16kHz ? kStartingWidebandRateBps : kMaxRateBps;
}

int LimitedDelayMs(float delayMs) {
  // The fraction is cut off before the limits apply, so 12.9 becomes 12, and 3 becomes 5.
  return std::clamp(static_cast<int>(delayMs), kMinDelayMs, kMaxDelayMs);
}

}  // namespace

XunoBandwidthEstimator::XunoBandwidthEstimator(SampleRates rates)
    : _incoming(StartingRateBps(rates.decoder), rates.decoder == SampleRate::k16kHz ? 60 : 30),
      _sendRateBps(StartingRateBps(rates.encoder)) {}

XunoError XunoBandwidthEstimator::OnPacket(std::span<const uint8_t> packet, uint16_t sequenceNumber,
                                           uint32_t sendTimestamp, uint32_t arrivalTimestamp,
                                           SampleRates rates) {
  // The minimum matters for short packets, as a span's first() must not be asked for more than it
  // has.
  XunoBitstreamReader stream(packet.first(std::min(packet.size(), kHeaderBytesRead)));
  LowerBandHeader header;
  if (const XunoError error = header.Read(stream)) {
    trace.Debug("xUNO: a packet whose frame length and bandwidth do not decode (%d)", error);
    return error;
  }
  // Returns before the timestamps are stored, so after a rejected packet the next step is measured
  // from the last accepted one.
  if (const XunoError error = OnBandwidthIndex(header.bandwidthIndex, rates.encoder)) {
    trace.Debug("xUNO: a packet with bandwidth index %d (%d)", header.bandwidthIndex, error);
    return error;
  }

  // Steps, not timestamps, are brought to 16 kHz: halving a timestamp would move its wrap.
  const int shift = rates.decoder == SampleRate::k32kHz ? 1 : 0;
  // Unsigned subtraction survives the wrap: from 0xFFFFFF00 to 0x00000100 is a step of 512, which
  // the shift halves to 256 for a 32 kHz clock.
  const uint32_t sendStep = (sendTimestamp - _lastSendTimestamp) >> shift;
  const uint32_t arrivalStep = (arrivalTimestamp - _lastArrivalTimestamp) >> shift;
  _lastSendTimestamp = sendTimestamp;
  _lastArrivalTimestamp = arrivalTimestamp;

  // Times are sums of the steps so far, added to those of the previous packet, and so run at 16
  // kHz whatever the decoder's rate.
  _incoming.Update({sequenceNumber, header.packetSamples / kSamplesPerMs,
                    _incoming.Previous().sendTime + sendStep,
                    _incoming.Previous().arrivalTime + arrivalStep,
                    static_cast<int>(packet.size())});
  return kXunoOk;
}

XunoBandwidthEstimator::Report XunoBandwidthEstimator::NextReport(SampleRate decoderRate) {
  const bool highJitter = NextJitterFlag();
  const auto rates = RatesBps(decoderRate);
  // Leaving the first and last rates out of the search means that above[-1] and above[0] both
  // exist for any estimate. At 16 kHz an estimate of 12000 finds 12355.1 at index 2, with 11115.3
  // below it.
  const auto above = std::lower_bound(rates.begin() + 1, rates.end() - 1,
                                      static_cast<float>(_incoming.CautiousRateBps()));
  auto index = above - rates.begin();
  // SignalOneOf chooses between the two neighbours, and false means the lower one. In the example
  // that is index 1, or 13 once the high-jitter offset of 12 is added.
  if (!_incoming.SignalOneOf(above[-1], above[0])) --index;
  if (highJitter && decoderRate == SampleRate::k16kHz) index += std::ssize(kWidebandRatesBps);
  return {static_cast<int>(index), highJitter};
}

// One bit a packet, whose running average at the far end follows the delay.
bool XunoBandwidthEstimator::NextJitterFlag() {
  const int delayMs = LimitedDelayMs(_incoming.MaxDelayMs());
  const double kept = kSignalledMemory * _signalledDelayMs;
  const double afterHigh = kept + double{0.1f} * kMaxDelayMs;
  const double afterLow = kept + double{0.1f} * kMinDelayMs;
  // Picks the flag whose new average lands nearer to the delay, and a tie goes to high. With kept
  // at 9 the choices are 11.5 and 9.5, so a delay of 11 sends high and a delay of 10 sends low.
  const bool high = afterHigh - delayMs <= delayMs - afterLow;
  _signalledDelayMs = static_cast<float>(high ? afterHigh : afterLow);
  return high;
}

XunoError XunoBandwidthEstimator::OnBandwidthIndex(int index, SampleRate encoderRate) {
  if (!IsBandwidthIndex(index)) return kXunoBadBandwidthIndex;
  const auto rates = RatesBps(encoderRate);
  // At 16 kHz the index holds both values: 15 means high jitter and, through the modulo below,
  // rate 3. At 32 kHz the flag is not in the index and has to come through OnJitterFlag.
  if (encoderRate == SampleRate::k16kHz) OnJitterFlag(index >= std::ssize(rates));
  // Moves a tenth of the way to the reported rate: from 20000, a report of 10000 gives 19000.
  _sendRateBps = 0.9f * _sendRateBps + 0.1f * rates[index % rates.size()];
  return kXunoOk;
}

void XunoBandwidthEstimator::OnJitterFlag(bool highJitter) {
  // Mirrors the average that NextJitterFlag steers: from 10 ms, a high flag gives 9 + 2.5 = 11.5
  // ms.
  _sendMaxDelayMs = 0.9f * _sendMaxDelayMs + 0.1f * (highJitter ? kMaxDelayMs : kMinDelayMs);
}

int XunoBandwidthEstimator::SendRateBps() const {
  // Clamped only on the way out, so the running average itself is not altered by the limits.
  return static_cast<int>(std::clamp<float>(_sendRateBps, kMinRateBps, kMaxRateBps));
}

int XunoBandwidthEstimator::SendMaxDelayMs() const { return LimitedDelayMs(_sendMaxDelayMs); }

}  // namespace kavrel::xuno
