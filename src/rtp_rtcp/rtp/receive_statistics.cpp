#include "rtp_rtcp/rtp/receive_statistics.h"

#include <algorithm>
#include <cstdlib>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

// A packet further behind than this is not late: its sender has started anew.
constexpr int kMaxReordering = 256;

// Five seconds of video. A larger step is a change of clock and not jitter.
constexpr int64_t kMaxTransitStep = 450'000;

bool WrapsBetween(uint16_t earlier, uint16_t later) { return earlier > 0xFF00 && later < 0xFF; }

}  // namespace

void ReceiveStatistics::ResetDataCounters() {
  _bytesReceived = 0;
  _packetsReceived = 0;
}

bool ReceiveStatistics::IsInOrder(uint16_t sequenceNumber) const {
  if (!_started) return true;
  if (sequenceNumber > _maxSequenceNumber) return !WrapsBetween(sequenceNumber, _maxSequenceNumber);
  // A wrap looks like a very long step back.
  return _maxSequenceNumber - sequenceNumber > kMaxReordering;
}

void ReceiveStatistics::CountInOrder(uint16_t sequenceNumber, size_t payloadBytes,
                                     PacketTiming timing, PacketTiming previous) {
  CountData(payloadBytes);
  ++_interval.inOrderPackets;
  if (_started) {
    if (sequenceNumber < _maxSequenceNumber) ++_sequenceWraps;
    UpdateJitter(timing, previous);
  } else {
    _started = true;
    _interval.startSequenceNumber = sequenceNumber - 1;
  }
  _maxSequenceNumber = sequenceNumber;
}

void ReceiveStatistics::CountOutOfOrder(size_t payloadBytes, bool retransmitted) {
  CountData(payloadBytes);
  ++(retransmitted ? _interval.oldPackets : _interval.inOrderPackets);
}

void ReceiveStatistics::CountData(size_t payloadBytes) {
  _bytesReceived += static_cast<uint32_t>(payloadBytes);
  ++_packetsReceived;
}

// RFC 3550, A.8.
void ReceiveStatistics::UpdateJitter(PacketTiming timing, PacketTiming previous) {
  // The packets of one video frame or telephone event share a timestamp but leave one by one.
  if (timing.timestamp == previous.timestamp) return;
  const int64_t transitStep = std::abs(int64_t{
      WrapDiff32(timing.arrival - previous.arrival, timing.timestamp - previous.timestamp)});
  if (transitStep >= kMaxTransitStep) return;
  _jitterQ4 += (16 * static_cast<int32_t>(transitStep) - _jitterQ4 + 8) >> 4;
}

std::optional<ReceptionReport> ReceiveStatistics::NextReport(bool nackOn) {
  if (!_started) return std::nullopt;

  // An interval in which the numbers wrapped expects nothing.
  const int64_t expected = std::max(_maxSequenceNumber - _interval.startSequenceNumber, 0);
  const int64_t received = int64_t{_interval.inOrderPackets} + (nackOn ? 0 : _interval.oldPackets);
  const int64_t missing = std::max<int64_t>(expected - received, 0);

  ReceptionReport report = _lastReport.value_or(ReceptionReport{});
  report.fractionLost = static_cast<uint8_t>(expected > 0 ? missing * 255 / expected : 0);
  report.cumulativeLost += static_cast<uint32_t>(missing);
  report.extendedMax = uint32_t{_sequenceWraps} << 16 | _maxSequenceNumber;
  report.jitter = _jitterQ4 >> 4;
  report.maxJitter = std::max(report.maxJitter, report.jitter);

  _interval = {.startSequenceNumber = _maxSequenceNumber};
  _lastReport = report;
  return report;
}

}  // namespace kavrel
