#include "video_coding/jitter/arrival_jitter.h"

#include "platform/trace.h"
#include "video_coding/rounding.h"

namespace kavrel::video {
namespace {

constexpr int64_t kMaxSampleWaitMs = 2000;
constexpr uint32_t kSchedulingJitterMs = 10;

}  // namespace

ArrivalJitter::Sample ArrivalJitter::SampleOf(const FrameBuffer& frame) {
  return {frame.timeStamp, frame.buffer.Length(), frame.LatestPacketTimeMs()};
}

void ArrivalJitter::OnMediaPacket(const VideoPacket& packet, int64_t nowMs) {
  if (!_waiting) return;
  if (_waiting->timestamp == packet.timestamp) {
    _waiting->bytes += static_cast<uint32_t>(packet.payload.size());
    _waiting->latestPacketTimeMs = nowMs;
  } else if (nowMs - _waiting->latestPacketTimeMs >= kMaxSampleWaitMs) {
    ReportWaitingSample();
  }
}

void ArrivalJitter::OnCompleteFrame(const FrameBuffer& frame) {
  if (frame.buffer.Empty()) return;
  const Sample sample = SampleOf(frame);
  Tracer(kTraceVideoCoding, _traceId)
      .Debug(
          "Received complete frame timestamp %u frame type %d frame size %u at time %u, jitter "
          "estimate was %u",
          sample.timestamp, frame.Session().Type(), sample.bytes,
          WrapTo<uint32_t>(sample.latestPacketTimeMs), EstimateMs(1));
  Report(sample, false);
}

void ArrivalJitter::OnOverdueFrame(const FrameBuffer& frame) {
  if (frame.buffer.Empty()) return;
  ReportWaitingSample();
  _waiting = SampleOf(frame);
}

void ArrivalJitter::ReportWaitingSample() {
  if (!_waiting) return;
  const Sample sample = *_waiting;
  _waiting.reset();
  Tracer(kTraceVideoCoding, _traceId)
      .Debug("Received incomplete frame timestamp %u frame size %u at time %u", sample.timestamp,
             sample.bytes, WrapTo<uint32_t>(sample.latestPacketTimeMs));
  Report(sample, true);
}

void ArrivalJitter::Report(const Sample& sample, bool incomplete) {
  Tracer(kTraceVideoCoding, _traceId)
      .Debug("Packet received and sent to jitter estimate with: timestamp=%u wallClock=%u",
             sample.timestamp, WrapTo<uint32_t>(sample.latestPacketTimeMs));
  if (const auto delayMs = _delay.CalculateDelay(sample.timestamp, sample.latestPacketTimeMs)) {
    _estimator.UpdateEstimate(*delayMs, sample.bytes, incomplete);
  }
}

uint32_t ArrivalJitter::EstimateMs(double rttMultiplier) {
  return kSchedulingJitterMs + RoundTo<uint32_t>(_estimator.JitterEstimateMs(rttMultiplier)) +
         (_missingMarkerBits ? _delay.CurrentTimestampDiffMs() : 0);
}

}  // namespace kavrel::video
