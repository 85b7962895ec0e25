/*
 * Groups packets into frames by timestamp and, each time a newer timestamp opens a frame, compares
 * the frame just completed with the one before it. The comparison updates a filter with two
 * unknowns, the slope and the offset, and the accumulated offset is held against a threshold to
 * give the verdict. The order within a comparison matters: the residual and the noise are taken
 * from the old estimate, then the estimate is corrected, and only then is it judged.
 */
#include "rtp_rtcp/rate_control/congestion_detector.h"

#include <algorithm>
#include <cmath>

#include "platform/trace.h"
#include "rtp_rtcp/rtp/rtp_clock.h"

namespace kavrel {
namespace {

// The filter's constants are tuned for this frame rate and scaled to the real one.
constexpr double kNominalFramesPerMs = 30.0 / 1000;
constexpr double kSlopeProcessNoise = 1e-10;
constexpr double kOffsetProcessNoise = 0.01;
constexpr double kMinNoiseVariance = 1e-7;

constexpr int kMaxDeltas = 1000;
constexpr int kStartUpDeltas = 300;
constexpr int kOffsetAccumulationFrames = 60;
constexpr double kOverUseTimeMs = 100;

// A timestamp just past the wrap counts as newer: with current at 0xFFFFFFF0, a timestamp of 0x10
// makes wrapped true and is not older. Equal timestamps are not older either.
bool IsOlderTimestamp(uint32_t timestamp, uint32_t current) {
  const bool wrapped =
      std::min(timestamp, current) < 0xFFFF && std::max(timestamp, current) > 0xFFFF0000;
  return wrapped ? timestamp > current : timestamp < current;
}

}  // namespace

bool CongestionDetector::OnPacket(uint32_t timestamp, uint32_t packetBytes, int64_t nowMs) {
  if (!_currentFrame) _currentFrame = Frame{timestamp};
  if (IsOlderTimestamp(timestamp, _currentFrame->timestamp)) return false;

  const bool newFrame = timestamp != _currentFrame->timestamp;
  if (newFrame) {
    Tracer(kTraceRtpRtcp)
        .Stream("Frame complete at %lld", static_cast<long long>(_currentFrame->completeTimeMs));
    // Needs two complete frames, so the first comparison comes with the third distinct timestamp.
    if (_prevFrame) CompareFrames(*_currentFrame, *_prevFrame);
    _prevFrame = _currentFrame;
    _currentFrame = Frame{timestamp};
  }
  _currentFrame->bytes += packetBytes;
  _currentFrame->completeTimeMs = nowMs;
  return newFrame;
}

void CongestionDetector::SetRegion(RateControlRegion region) {
  _threshold = region == RateControlRegion::kMaxUnknown ? kThresholdMs : kThresholdMs / 2;
}

void CongestionDetector::CompareFrames(const Frame& current, const Frame& previous) {
  _numOfDeltas = std::min(_numOfDeltas + 1, kMaxDeltas);
  // The unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 0x100 is 512 ticks.
  const double tsDeltaMs = (current.timestamp - previous.timestamp) / double{kVideoTicksPerMs};
  const auto arrivalDeltaMs = static_cast<double>(current.completeTimeMs - previous.completeTimeMs);
  const auto sizeDelta = static_cast<double>(current.bytes - previous.bytes);

  const double frames = MinFramePeriod(tsDeltaMs) * kNominalFramesPerMs;
  AddProcessNoise(frames);
  // What the model did not predict. With 45 ms between arrivals, 33 ms between timestamps, 128
  // more bytes at a slope of 1/64 and an offset of 1, it is 45 - 33 - 2 - 1 = 9 ms.
  const double residualMs = arrivalDeltaMs - tsDeltaMs - _slope * sizeDelta - _offset;
  // While the delay is moving, the residual is signal and not noise.
  if (std::abs(AccumulatedOffset()) < _threshold) UpdateNoise(residualMs, frames);
  Correct(sizeDelta, residualMs);
  Detect(tsDeltaMs);
}

// Lost and dropped frames lengthen some periods; the shortest recent one is the camera's.
double CongestionDetector::MinFramePeriod(double tsDeltaMs) {
  double shortest = tsDeltaMs;
  for (size_t i = 0; i < _historyCount; ++i) shortest = std::min(shortest, _tsDeltaHistory[i]);
  _tsDeltaHistory[_historyNext] = tsDeltaMs;
  _historyNext = (_historyNext + 1) % kHistoryFrames;
  _historyCount = std::min(_historyCount + 1, kHistoryFrames);
  return shortest;
}

void CongestionDetector::AddProcessNoise(double frames) {
  _covariance[0][0] += kSlopeProcessNoise * frames;
  _covariance[1][1] += kOffsetProcessNoise * frames;
  // When the offset turns against the verdict, let it move faster.
  if ((_hypothesis == LinkUsage::kOverUsing && _offset < _prevOffset) ||
      (_hypothesis == LinkUsage::kUnderUsing && _offset > _prevOffset)) {
    _covariance[1][1] += 10 * kOffsetProcessNoise * frames;
  }
}

void CongestionDetector::UpdateNoise(double residualMs, double frames) {
  // An outlier of either sign counts as three deviations late.
  const double limitMs = 3 * std::sqrt(_varNoise);
  const double sample = std::abs(residualMs) < limitMs ? residualMs : limitMs;
  const double alpha = _numOfDeltas <= kStartUpDeltas ? 0.01 : 0.002;
  // The power makes the weight depend on elapsed time and not on the number of frames. With alpha
  // 0.01 and a period of three nominal frames, the old average keeps 0.99^3, about 0.97.
  const double keep = std::pow(1 - alpha, frames);
  _avgNoise = keep * _avgNoise + (1 - keep) * sample;
  const double deviation = _avgNoise - sample;
  _varNoise = std::max(keep * _varNoise + (1 - keep) * deviation * deviation, kMinNoiseVariance);
}

// The Kalman update, for the observation vector h = [sizeDelta, 1].
void CongestionDetector::Correct(double sizeDelta, double residualMs) {
  const auto e = _covariance;
  const std::array<double, 2> eh{e[0][0] * sizeDelta + e[0][1], e[1][0] * sizeDelta + e[1][1]};
  const std::array<double, 2> he{sizeDelta * e[0][0] + e[1][0], sizeDelta * e[0][1] + e[1][1]};
  const double innovationVariance = sizeDelta * eh[0] + eh[1] + _varNoise;
  const std::array<double, 2> gain{eh[0] / innovationVariance, eh[1] / innovationVariance};
  for (size_t row = 0; row < 2; ++row) {
    for (size_t column = 0; column < 2; ++column) {
      _covariance[row][column] -= gain[row] * he[column];
    }
  }
  _slope += gain[0] * residualMs;
  // Saved before the change, so that Detect and AddProcessNoise can tell which way the offset
  // moved.
  _prevOffset = _offset;
  _offset += gain[1] * residualMs;
}

double CongestionDetector::AccumulatedOffset() const {
  // An offset of 0.5 ms gives 10 after 20 deltas but 30 after 60, so the same growth passes a
  // threshold of 25 only once it rests on enough frames.
  return std::min(_numOfDeltas, kOffsetAccumulationFrames) * _offset;
}

void CongestionDetector::Detect(double tsDeltaMs) {
  if (_numOfDeltas < 2) return;
  const double accumulated = AccumulatedOffset();
  // Written as a negation so that a NaN also takes this branch and ends as kNormal.
  if (!(accumulated > _threshold)) {
    _timeOverUsingMs.reset();
    _overUseCounter = 0;
    _hypothesis = accumulated < -_threshold ? LinkUsage::kUnderUsing : LinkUsage::kNormal;
    return;
  }

  // The threshold was crossed somewhere within the first period: on average halfway.
  _timeOverUsingMs = _timeOverUsingMs ? *_timeOverUsingMs + tsDeltaMs : tsDeltaMs / 2;
  ++_overUseCounter;
  // At 33 ms a frame the time runs 16.5, 49.5, 82.5, 115.5, so the fourth frame in a row can give
  // the verdict. If the offset is falling, the old verdict stands.
  if (*_timeOverUsingMs > kOverUseTimeMs && _overUseCounter > 1 && _offset >= _prevOffset) {
    _hypothesis = LinkUsage::kOverUsing;
    _timeOverUsingMs = 0;
    _overUseCounter = 0;
  }
}

}  // namespace kavrel
