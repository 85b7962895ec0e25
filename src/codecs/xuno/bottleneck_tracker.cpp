/*
 * Turns the spacing of arriving packets into a rate estimate, held as seconds per bit with headers
 * included. Update runs once per packet: the first ten only prime the timing, and later ones pass
 * through Track, which lets an unmeasured estimate decay, looks for lateness and blends in a
 * measurement if the far end sent fast enough. A cut, if one is due, comes last. SignalOneOf
 * closes the loop, because the average it maintains decides which packets get measured.
 */
#include "codecs/xuno/bottleneck_tracker.h"

#include "codecs/xuno/rate_control.h"

namespace kavrel::xuno {
namespace {

constexpr int kTicksPerMs = kSamplesPerMs;
constexpr int kHeaderBytes = 35;
constexpr int kDecayAfterMs = 3000;
constexpr double kDecayPerMs = 0.99995;
constexpr int kMaxLateRun = 50;
constexpr int kSettledUpdates = 100;
constexpr float kMaxJitterMs = 10;

// Bytes per packet to bits per second: 35 header bytes every 60 ms cost about 4667 bps, and at 30
// ms twice that.
float RateOf(double bytes, int packetMs) { return static_cast<float>(bytes * 8000 / packetMs); }

float Blend(float average, float value, float weight) {
  return weight * value + (1 - weight) * average;
}

}  // namespace

// The gross figures are computed from _headerRateBps, so that member has to stay declared before
// them.
BottleneckTracker::BottleneckTracker(int rateBps, int packetMs)
    : _previous{.lengthMs = packetMs},
      _headerRateBps(RateOf(kHeaderBytes, packetMs)),
      _rateBps(rateBps),
      _secondsPerBit(1 / (rateBps + _headerRateBps)),
      _averageGrossBps(rateBps + _headerRateBps),
      _signalledBps(rateBps) {}

// The packet length must be above 0, since both rates computed here divide by it.
void BottleneckTracker::Update(const Packet& packet) {
  _headerRateBps = RateOf(kHeaderBytes, packet.lengthMs);
  const float rateBps = RateOf(packet.bytes, packet.lengthMs) + _headerRateBps;

  if (packet.arrivalTime < _previous.arrivalTime) {
    // The clock has wrapped or jumped back.
    RestartTimers(packet.arrivalTime);
    _previous = {packet.sequenceNumber, packet.lengthMs, _previous.sendTime, packet.arrivalTime};
    _previousRateBps = rateBps;
    return;
  }

  float cut = 1;
  if (_updateCount <= 0) {
    RestartTimers(packet.arrivalTime);
    ++_updateCount;
  } else {
    // Runs before _previous is replaced, because it works on the differences between the two
    // packets.
    cut = Track(packet, rateBps);
  }

  _previous = packet;
  _previousRateBps = rateBps;
  _secondsPerBit = std::clamp(_secondsPerBit, 1 / (_headerRateBps + kMaxRateBps),
                              1 / (_headerRateBps + kMinRateBps));
  _rateBps = static_cast<int>(1 / _secondsPerBit - _headerRateBps);
  _maxDelayMs = 3 * _jitter.longTermMs;
  // Comes after the line that derives _rateBps, so that the factor applies to the estimate
  // including this packet.
  if (cut < 1) Cut(cut);
}

float BottleneckTracker::Track(const Packet& packet, float rateBps) {
  ++_timers.packets;
  _cutHoldoff = std::max(_cutHoldoff - 1, 0);
  _lateness.holdoff = std::max(_lateness.holdoff - 1, 0);

  const uint32_t packetTicks = packet.lengthMs * kTicksPerMs;
  // Unsigned subtraction keeps the gap right when the send timestamp wraps.
  const uint32_t sendTicks = packet.sendTime - _previous.sendTime;
  if (sendTicks > 2 * packetTicks) {
    RestartTimers(packet.arrivalTime);  // The sender paused.
  } else {
    DecayIfUnmeasured(packet);
  }

  if (packet.lengthMs != _previous.lengthMs) {
    // The next measurement then weighs 1/11, so the estimate adapts faster after a change of
    // length. The gross figure is rebuilt because the headers now take a different share.
    _updateCount = 10;
    _secondsPerBit = 1 / (_headerRateBps + _rateBps);
  }

  const auto spacingTicks = static_cast<float>(packet.arrivalTime - _previous.arrivalTime);
  const float lateTicks = spacingTicks - (sendTicks > 0 ? sendTicks : packetTicks);
  float cut = CutForSteadyLateness(lateTicks, packet.lengthMs);
  // After a loss or a reordering the spacing spans something other than one packet, so it says
  // nothing about the link's rate.
  if (packet.sequenceNumber != _previous.sequenceNumber + 1) return cut;

  if (spacingTicks > packetTicks && _cutHoldoff == 0) {
    // A stall replaces the milder cut. It also sets _cutHoldoff, which keeps this packet and the
    // next 43 or 54 out of Measure.
    if (const float stall = CutForStall(lateTicks); stall < 1) cut = stall;
  }
  // Only packets sent faster than the link can take them are spaced by the link.
  if (std::min(_previousRateBps, rateBps) > _averageGrossBps && _cutHoldoff == 0) {
    Measure(packet, spacingTicks);
  }
  return cut;
}

void BottleneckTracker::RestartTimers(uint32_t now) {
  // decayFrom lies 3 s ahead, so when decay sets in it covers only the time beyond those 3 s.
  _timers = {now, now + kDecayAfterMs * kTicksPerMs, 0};
}

// A sender that never exceeds the estimate gives no measurements, so the estimate comes down.
void BottleneckTracker::DecayIfUnmeasured(const Packet& packet) {
  const double elapsedMs =
      static_cast<double>(packet.arrivalTime - _timers.lastUpdate) / kTicksPerMs;
  if (elapsedMs <= kDecayAfterMs) return;
  // With 60 ms packets and 3060 ms elapsed, 51 were due, so 45 or fewer received restart the wait.
  if (_timers.packets <= 0.9 * std::floor(elapsedMs / packet.lengthMs)) {
    RestartTimers(packet.arrivalTime);  // Too many were lost to tell.
    return;
  }

  const double decayMs = static_cast<double>(packet.arrivalTime - _timers.decayFrom) / kTicksPerMs;
  const auto decay = static_cast<float>(std::pow(kDecayPerMs, decayMs));
  // Dividing by the decay lengthens the time per bit: 60 ms of decay lowers the gross rate by
  // 0.3%, a full second by about 5%. A decay that underflows to 0 cannot be divided by, so the
  // estimate starts over.
  _secondsPerBit = decay > 0 ? _secondsPerBit / decay
                             : 1 / (kStartingWidebandRateBps + RateOf(kHeaderBytes, 60));
  // The next packet then decays only for its own gap, not for the whole period again.
  _timers.decayFrom = packet.arrivalTime;
}

float BottleneckTracker::CutForSteadyLateness(float lateTicks, int packetMs) {
  if (lateTicks <= 0 || _lateness.holdoff > 0) {
    // One packet that is on time ends the run, but a holdoff in progress must survive the reset.
    _lateness = {.holdoff = _lateness.holdoff};
    return 1;
  }
  _lateness.sumTicks += lateTicks;
  if (++_lateness.count <= kMaxLateRun) return 1;

  // Wait for the queue to drain.
  const float queuedMs = _lateness.sumTicks / kTicksPerMs;
  // One packet of holdoff for every 30 ms of queue. If 51 packets of 60 ms were each 6 ms late,
  // 306 ms are queued, the holdoff is 10 packets and the factor is 60 / 66, or 0.91.
  _lateness.holdoff = static_cast<int>(std::min<float>(queuedMs / 30, INT16_MAX));
  return packetMs / (packetMs + queuedMs / _lateness.count);
}

float BottleneckTracker::CutForStall(float lateTicks) {
  if (lateTicks <= 320 * kTicksPerMs) return 1;
  const bool severe = lateTicks > 500 * kTicksPerMs;
  _cutHoldoff = severe ? 55 : 44;
  return severe ? 0.7f : 0.8f;
}

void BottleneckTracker::Measure(const Packet& packet, float spacingTicks) {
  _updateCount = std::min(_updateCount + 1, kSettledUpdates);
  // A plain mean at first, in which the starting rate counts as one value, so the first
  // measurement weighs 1/2. From 100 on the weight stays at 1/100, and old values fade.
  const float weight = 1.0f / _updateCount;
  // One outlier can't distort the mean much: for 60 ms packets the spacing is held within 50 to 85
  // ms.
  const float spacingMs =
      std::clamp<float>(spacingTicks / kTicksPerMs, packet.lengthMs - 10, packet.lengthMs + 25);
  const float bits = (static_cast<float>(packet.bytes) + kHeaderBytes) * 8;
  const float secondsPerBit =
      std::max(spacingMs / (1000 * bits), 1 / (_headerRateBps + kMaxRateBps));
  _secondsPerBit = Blend(_secondsPerBit, secondsPerBit, weight);
  RestartTimers(packet.arrivalTime);

  // Positive if the packet took longer than the average rate predicts. For 1600 bits at 25600 bps
  // 62.5 ms are expected, so a spacing of 64 ms gives 1.5.
  const float jitterMs = spacingMs - bits * 1000 / _averageGrossBps;
  _jitter = {std::min(Blend(_jitter.longTermMs, std::abs(jitterMs), weight), kMaxJitterMs),
             Blend(_jitter.shortTermMs, jitterMs, 0.05f),
             Blend(_jitter.shortTermMagnitudeMs, std::abs(jitterMs), 0.05f)};
}

// Resets all averages to the lowered rate, so that old values don't pull it back up. The
// short-term mean is cleared too, or CautiousRateBps would lower the rate a second time for the
// same delay.
void BottleneckTracker::Cut(float factor) {
  _rateBps = std::max(static_cast<int>(_rateBps * factor), kMinRateBps);
  _averageGrossBps = _rateBps + _headerRateBps;
  _secondsPerBit = 1 / _averageGrossBps;
  _signalledBps = _rateBps;
  _updateCount = 1;
  _lateness = {.holdoff = _lateness.holdoff};
  _jitter.shortTermMs = 0;
}

int BottleneckTracker::CautiousRateBps() const {
  const double trend =
      _jitter.shortTermMagnitudeMs > 0 ? _jitter.shortTermMs / _jitter.shortTermMagnitudeMs : 0;
  // The mean can't exceed the mean magnitude, so the trend lies within -1 to 1 and the factor
  // within 0.7 to 1.3. A trend of 0.5 gives 0.906.
  const auto factor = static_cast<float>(1 - 0.15 * trend - 0.15 * trend * trend * trend);
  return std::clamp(static_cast<int>(_rateBps * double{factor}), kMinRateBps, kMaxRateBps);
}

bool BottleneckTracker::SignalOneOf(float lowerBps, float higherBps) {
  const int targetBps = CautiousRateBps();
  const double afterLower = kSignalledMemory * _signalledBps + 0.1 * lowerBps;
  const double afterHigher = kSignalledMemory * _signalledBps + 0.1 * higherBps;
  // With an average of 20000, a target of 20100 and a choice of 19000 or 22000, the average would
  // become 19900 or 20200, so the lower one wins. A tie goes to the higher.
  const bool higher = std::abs(afterHigher - targetBps) <= std::abs(afterLower - targetBps);
  _signalledBps = static_cast<float>(higher ? afterHigher : afterLower);
  // Follows the target rather than the rate signalled, so the rounding to an index stays out of
  // the threshold for measuring.
  _averageGrossBps =
      static_cast<float>(kSignalledMemory * _averageGrossBps + 0.1 * (targetBps + _headerRateBps));
  return higher;
}

}  // namespace kavrel::xuno
