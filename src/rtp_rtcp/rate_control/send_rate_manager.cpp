/*
 * Turns far-end reports into the bitrate kept in _current. A loss report passes through
 * LossAverage, which smooths it, then through ShapedBitrate, which raises, holds or cuts the rate
 * and clamps it to the limits. A TMMBR bound can lower the rate at once and also caps later
 * decisions. SetSendBitrate has to come first with a rate above 0, and the two helpers rely on
 * their caller holding _lock.
 */
#include "rtp_rtcp/rate_control/send_rate_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr uint32_t kUnlimitedBps = 1'000'000'000;

// Loss fractions, in 1/256.
constexpr uint8_t kLowLoss = 5;    // up to 2%: the rate may grow
constexpr uint8_t kHighLoss = 26;  // above 10%: it must fall
constexpr uint8_t kAllLost = 255;

constexpr uint64_t kMinPacketsForAverage = 10;
constexpr double kIncreaseFactor = 1.05;
constexpr double kIncreaseStepBps = 1000;

// What TCP would get on this path (RFC 5348, 3.1, with b = 1 and t_RTO = 4R); 0 when unknown.
uint32_t TcpFriendlyBps(uint16_t roundTripTimeMs, uint8_t loss) {
  constexpr double kPacketBytes = 1000;
  if (roundTripTimeMs == 0 || loss == 0) return 0;
  const double r = roundTripTimeMs / 1000.0;
  const double p = loss / 255.0;
  const double timeoutTerm = 4 * r * 3 * std::sqrt(3 * p / 8) * p * (1 + 32 * p * p);
  return SaturateTo<uint32_t>(8 * kPacketBytes / (r * std::sqrt(2 * p / 3) + timeoutTerm));
}

}  // namespace

uint8_t SendRateManager::LossAverage::Update(uint32_t extendedHighSeqNum, uint8_t fractionLost) {
  const bool follows = lastExtendedHighSeqNum != 0 && extendedHighSeqNum >= lastExtendedHighSeqNum;
  // A second all-lost report in a row bypasses the pool. The highest sequence number may stand
  // still then, so the pool would gain no packets and the loss would stay hidden.
  const bool allLostAgain = lastReportAllLost && fractionLost == kAllLost;
  if (follows && !allLostAgain) {
    const uint64_t expected = extendedHighSeqNum - lastExtendedHighSeqNum;
    lastReportAllLost = fractionLost == kAllLost;
    expectedPackets += expected;
    lostPacketsQ8 += fractionLost * expected;
    // Until 10 packets are pooled, the previous loss stands. Four packets at 64 and then eight at
    // 0 give 256 / 12 = 21.
    if (expectedPackets >= kMinPacketsForAverage) {
      lastLoss = static_cast<uint8_t>(lostPacketsQ8 / expectedPackets);
      lostPacketsQ8 = 0;
      expectedPackets = 0;
    }
  } else {
    lastLoss = fractionLost;
  }
  lastExtendedHighSeqNum = extendedHighSeqNum;
  return lastLoss;
}

void SendRateManager::SetSendBitrate(uint32_t startBitrateBps, uint16_t minBitrateKbit,
                                     uint16_t maxBitrateKbit) {
  ScopedLock lock(*_lock);
  _current.bitrateBps = startBitrateBps;
  _minConfiguredBps = minBitrateKbit * 1000U;
  _maxConfiguredBps = maxBitrateKbit == 0 ? kUnlimitedBps : maxBitrateKbit * 1000U;
}

std::optional<SendRate> SendRateManager::ApplyTmmbrBounds(uint16_t minBitrateKbit,
                                                          uint16_t maxBitrateKbit) {
  ScopedLock lock(*_lock);
  _current.bwEstimateKbitMin = minBitrateKbit;
  _current.bwEstimateKbitMax = maxBitrateKbit;
  const uint32_t boundBps = minBitrateKbit * 1000U;
  if (boundBps == 0 || boundBps >= _current.bitrateBps) return std::nullopt;
  _current.bitrateBps = boundBps;
  return _current;
}

std::optional<SendRate> SendRateManager::ApplyLossReport(uint32_t extendedHighSeqNum,
                                                         bool defaultModule, uint8_t fractionLost,
                                                         uint16_t roundTripTimeMs) {
  ScopedLock lock(*_lock);
  _current.fractionLost = fractionLost;
  _current.roundTripTimeMs = roundTripTimeMs;
  if (_current.bitrateBps == 0) return std::nullopt;

  const uint8_t loss = _loss.Update(extendedHighSeqNum, fractionLost);
  SendRate rate = _current;
  rate.bitrateBps = defaultModule ? 0 : ShapedBitrate(loss);
  if (defaultModule) return rate;
  // A 0 is not stored, since it would read as not started and stop the control.
  if (rate.bitrateBps == 0) return std::nullopt;
  _current = rate;
  return rate;
}

uint32_t SendRateManager::ShapedBitrate(uint8_t loss) const {
  uint32_t bitrate = _current.bitrateBps;
  if (loss <= kLowLoss) {
    bitrate = SaturateTo<uint32_t>(std::round(bitrate * kIncreaseFactor) + kIncreaseStepBps);
  } else if (loss > kHighLoss) {
    // Gives up half the share that was lost, unless TCP would keep more than that.
    const auto reduced = static_cast<uint32_t>((uint64_t{512} - loss) * bitrate >> 9);
    // At 40000 bit/s, loss 51 and 100 ms, the cut would give 461 * 40000 / 512 = 36015, but TCP
    // would get about 42900, so the rate stays. An unknown TCP rate is 0 and lets the cut through.
    if (TcpFriendlyBps(_current.roundTripTimeMs, loss) <= reduced) bitrate = reduced;
  }
  if (_current.bwEstimateKbitMin != 0) {
    bitrate = std::min(bitrate, _current.bwEstimateKbitMin * 1000U);
  }
  // The minimum is applied last, so it wins over the maximum and over the TMMBR cap.
  return std::max(std::min(bitrate, _maxConfiguredBps), _minConfiguredBps);
}

}  // namespace kavrel
