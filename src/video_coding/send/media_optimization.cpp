#include "video_coding/send/media_optimization.h"

#include <algorithm>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"

namespace kavrel::video {
namespace {

constexpr int64_t kQualityModeIntervalMs = 10000;

uint32_t Round(float value) { return SaturateTo<uint32_t>(value + 0.5F); }

}  // namespace

MediaOptimization::MediaOptimization(int32_t id) : _id(id), _dropper(TraceId(id, 0)) {}

void MediaOptimization::Reset() {
  ConfigureEncoder({});
  _incomingFrames = {};
  _sentBits = {};
  _frameCount = {};
  _protection.Reset();
  _qualityMode.Reset();
}

void MediaOptimization::ConfigureEncoder(const VideoCodec& settings) {
  const auto bitRateKbit = static_cast<float>(settings.startRate);
  _observingSinceMs = TickCounter::NowMs();
  _width = settings.width;
  _height = settings.height;

  _content.Reset();
  _content.SetFrameRate(settings.maxFrameRate);
  _protection.SetBitRate(bitRateKbit);
  _protection.SetFrameRate(settings.maxFrameRate);
  _protection.SetFrameSize(_width, _height);
  _dropper.Reset();
  _dropper.SetBucketRates(bitRateKbit);
  _qualityMode.Initialize(bitRateKbit, settings.maxFrameRate, _width, _height);
}

uint32_t MediaOptimization::ApplyChannelParameters(uint32_t bitRateKbit, uint8_t fractionLost,
                                                   uint32_t rttMs) {
  const uint32_t overheadKbit = UpdateProtection(bitRateKbit, fractionLost, rttMs);
  const uint32_t targetKbit = bitRateKbit - std::min(overheadKbit, bitRateKbit);
  _dropper.SetBucketRates(static_cast<float>(targetKbit));

  if (_qualityModeCallback) {
    _qualityMode.RecordRates(static_cast<float>(targetKbit), _sentBits.LastMeasured(),
                             _incomingFrames.LastMeasured());
    if (TickCounter::NowMs() - _observingSinceMs >= kQualityModeIntervalMs) SelectQualityMode();
    _content.ResetShortTerm();
  }
  return targetKbit;
}

uint32_t MediaOptimization::UpdateProtection(uint32_t bitRateKbit, uint8_t fractionLost,
                                             uint32_t rttMs) {
  _protection.SetBitRate(static_cast<float>(bitRateKbit));
  _protection.RecordLoss(fractionLost);
  _protection.SetRtt(rttMs);
  _protection.SetFrameRate(std::max(ActualSendFrameRate(), 1.0F));
  _protection.SetLossProbability(_protection.FilteredLoss());
  if (!_protection.UpdateMethod()) return 0;
  if (_protectionCallback)
    _protectionCallback->ApplyProtection(_protection.SelectedMethod()->Settings());
  return Round(_protection.ProtectionCost());
}

void MediaOptimization::EnableProtection(ProtectionType type, bool enable) {
  if (!enable) {
    _protection.RemoveMethod(type);
  } else if (_protection.SelectMethod(type)) {
    _protection.UpdateMethod();
  }
}

void MediaOptimization::RecordIncomingFrame() { _incomingFrames.AddFrame(TickCounter::NowMs()); }

bool MediaOptimization::ShouldDropFrame() {
  _dropper.Drain(IncomingFrameRate());
  return _dropper.ShouldDrop();
}

void MediaOptimization::TakeContentMetrics(const ContentMetrics* metrics) {
  if (metrics) {
    _content.Add(*metrics);
  } else {
    _qualityModeCallback = nullptr;
    _qualityMode.Reset();
  }
}

void MediaOptimization::RecordEncodedFrame(uint32_t length, FrameType frameType) {
  _sentBits.Measure(TickCounter::NowMs(), length);
  if (length == 0) return;
  const bool delta = frameType != kVideoFrameKey && frameType != kVideoFrameGolden;
  _dropper.AddFrameSize(length, delta);
  ++(delta ? _frameCount.deltaFrames : _frameCount.keyFrames);
  if (_maxPayloadBytes == 0) return;

  const float packets = static_cast<float>(length) / static_cast<float>(_maxPayloadBytes);
  if (delta) {
    _protection.RecordPacketsPerFrame(packets);
  } else {
    _protection.RecordPacketsPerKeyFrame(packets);
  }
  if (_qualityModeCallback) _qualityMode.RecordEncodedSize(length);
}

uint32_t MediaOptimization::IncomingFrameRate() {
  return Round(_incomingFrames.Measure(TickCounter::NowMs()));
}

float MediaOptimization::ActualSendFrameRate() {
  return _dropper.ExpectedFrameRate(IncomingFrameRate());
}

float MediaOptimization::AverageSendBitRate() {
  return _sentBits.Measure(TickCounter::NowMs()) / 1000;
}

void MediaOptimization::SelectQualityMode() {
  const ContentMetrics* content = _content.LongTermAverage();
  _qualityMode.ResetLevels();
  _qualityMode.SetContent(content);
  QualityModeDecision decision;
  if (_qualityMode.Select(decision) < 0) return;
  if (content && decision != QualityModeDecision{}) ApplyQualityMode(decision, *content);
  _qualityMode.ResetCounters();
  _observingSinceMs = TickCounter::NowMs();
  _content.Reset();
}

void MediaOptimization::ApplyQualityMode(const QualityModeDecision& decision,
                                         const ContentMetrics& content) {
  const float incoming = _incomingFrames.LastMeasured();
  const auto frameRate =
      SaturateTo<uint32_t>(decision.frameRateFactor == QualityModeDecision::kRestore
                               ? 2 * incoming
                               : incoming / static_cast<float>(decision.frameRateFactor) + 1);
  const bool restoreSize = decision.widthFactor == QualityModeDecision::kRestore;
  const uint32_t width =
      restoreSize ? content.sourceWidth : uint32_t{_width} / decision.widthFactor;
  const uint32_t height =
      restoreSize ? content.sourceHeight : uint32_t{_height} / decision.heightFactor;
  Tracer(kTraceVideoCoding, _id)
      .Debug("Quality Mode Update: W = %u, H = %u, FR = %f", width, height,
             static_cast<double>(frameRate));
  _qualityModeCallback->ApplyQualitySettings(frameRate, width, height);
}

}  // namespace kavrel::video
