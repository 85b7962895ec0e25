/*
 * ApplyChannelParameters sets the budget: protection is updated first, its cost comes off the
 * channel's rate, and the rest goes to the frame dropper, to quality-mode selection and back to
 * the caller. The per-frame calls feed the meters, averages and buffer model that the next such
 * call reads. ConfigureEncoder has to supply a frame rate and picture size before a quality mode
 * can be selected. Selection runs at intervals and works on what was gathered since the last one.
 */
#include "video_coding/send/media_optimization.h"

#include <algorithm>

#include "platform/tick_counter.h"
#include "video_coding/rounding.h"

namespace kavrel::video {
namespace {

constexpr int64_t kQualityModeIntervalMs = 10000;

}  // namespace

void MediaOptimization::ConfigureEncoder(const VideoCodec& settings) {
  const auto bitRateKbit = static_cast<float>(settings.startRate);
  const auto frameRate = static_cast<float>(settings.maxFrameRate);
  _width = settings.width;
  _height = settings.height;
  // Gives a new encoder the full interval before its first quality-mode selection.
  _lastQualityChangeMs = TickCounter::NowMs();
  _content.Reset();
  _content.SetFrameRate(settings.maxFrameRate);
  _protection.SetBitRate(bitRateKbit);
  _protection.SetFrameRate(frameRate);
  _protection.SetFrameSize(_width, _height);
  _dropper.Reset();
  _dropper.SetBucketRates(bitRateKbit);
  // Settings without a frame rate or size leave quality-mode selection as it was.
  static_cast<void>(_qualityMode.Initialize(bitRateKbit, frameRate, _width, _height));
}

// ConfigureEncoder runs first because it stamps the selection time and writes to `_protection`,
// which the later lines clear. The payload size and both callbacks are kept.
void MediaOptimization::Reset() {
  ConfigureEncoder(VideoCodec{});
  _lastQualityChangeMs = 0;
  _sentFrames = {};
  _incomingRate = {};
  _sentRate = {};
  _protection.Reset();
  _qualityMode.Reset();
}

void MediaOptimization::EnableProtection(ProtectionType type, bool enable) {
  if (!enable) {
    _protection.RemoveMethod(type);
  } else if (_protection.SelectMethod(type)) {
    _protection.UpdateMethod();
  }
}

uint32_t MediaOptimization::ApplyChannelParameters(uint32_t bitRateKbit, uint8_t fractionLost,
                                                   uint32_t rttMs) {
  _protection.SetBitRate(static_cast<float>(bitRateKbit));
  _protection.SetRtt(rttMs);
  // PlanFec plans no FEC at a frame rate of 0, so a stalled source counts as one frame a second.
  _protection.SetFrameRate(std::max(ActualSendFrameRate(), 1.0f));
  _protection.RecordLoss(fractionLost);
  _protection.SetLoss(_protection.FilteredLoss());

  // The cost is capped at the channel's rate, since the unsigned subtraction would wrap: 500
  // kbit/s with a cost of 80 leaves 420, and 50 with a cost of 80 leaves 0.
  const uint32_t targetKbit = bitRateKbit - std::min(UpdateProtection(), bitRateKbit);
  _dropper.SetBucketRates(static_cast<float>(targetKbit));
  if (_qualityCallback.IsSet()) UpdateQualityMode(targetKbit);
  return targetKbit;
}

// Returns what the protection costs, in kbit/s.
uint32_t MediaOptimization::UpdateProtection() {
  const ProtectionMethod* const method = _protection.SelectedMethod();
  if (!method) return 0;
  _protection.SetContent(_content.ShortTermAverage());
  _protection.UpdateMethod();
  _protectionCallback.Call([method](VideoProtectionCallback& callback) {
    const ProtectionSettings& settings = method->Settings();
    // The request is advice; the sender keeps its own settings if it refuses.
    static_cast<void>(callback.ProtectionRequest(settings.deltaFecRate, settings.keyFecRate,
                                                 settings.deltaUep, settings.keyUep,
                                                 method->Type() != ProtectionType::kFec));
  });
  return RoundTo<uint32_t>(_protection.ProtectionCost());
}

void MediaOptimization::UpdateQualityMode(uint32_t targetKbit) {
  // ActualSendFrameRate has just refreshed the incoming rate, so LastRate is current here. The
  // sent rate is in bit/s, unlike the target.
  _qualityMode.RecordRates(static_cast<float>(targetKbit), _sentRate.LastRate(),
                           _incomingRate.LastRate());
  if (TickCounter::NowMs() - _lastQualityChangeMs >= kQualityModeIntervalMs) SelectQualityMode();
  // Cleared only now, after UpdateProtection has read this average.
  _content.ResetShortTerm();
}

void MediaOptimization::SelectQualityMode() {
  // A copy, because the callback is likely to register a new send codec.
  const std::optional<ContentMetrics> content = _content.LongTermAverage();
  QualityModeDecision decision;
  // A failure leaves the time as it was, so the next update tries again.
  if (_qualityMode.Select(content, decision) < 0) return;
  if (content && decision != QualityModeDecision{}) ApplyQualityMode(decision, *content);
  // A decision to keep everything also ends the period and restarts the interval.
  _qualityMode.ResetCounters();
  _lastQualityChangeMs = TickCounter::NowMs();
  _content.Reset();
}

void MediaOptimization::ApplyQualityMode(const QualityModeDecision& decision,
                                         const ContentMetrics& content) {
  const float incoming = _incomingRate.LastRate();
  // kRestore is 0 and must be caught before the division. At 30 incoming frames/s, kHalve asks for
  // 30 / 2 + 1 = 16 and kRestore for 60.
  const auto frameRate =
      SaturateTo<uint32_t>(decision.frameRateFactor == QualityModeDecision::kRestore
                               ? 2 * incoming
                               : incoming / static_cast<float>(decision.frameRateFactor) + 1);
  // QualityModeSelect gives width and height the same factor, so one test serves both.
  const bool restoreSize = decision.widthFactor == QualityModeDecision::kRestore;
  const uint32_t width = restoreSize ? content.sourceWidth : _width / decision.widthFactor;
  const uint32_t height = restoreSize ? content.sourceHeight : _height / decision.heightFactor;
  _trace.Debug("Quality Mode Update: W = %u, H = %u, FR = %f", width, height,
               static_cast<double>(frameRate));
  _qualityCallback.Call([&](VideoQMSettingsCallback& callback) {
    // The request is advice; the source keeps its own settings if it refuses.
    static_cast<void>(callback.SetVideoQMSettings(frameRate, width, height));
  });
}

void MediaOptimization::RecordIncomingFrame() { _incomingRate.AddFrame(TickCounter::NowMs()); }

bool MediaOptimization::ShouldDropFrame() {
  _dropper.Drain(IncomingFrameRate());
  return _dropper.ShouldDrop();
}

void MediaOptimization::TakeContentMetrics(const ContentMetrics* metrics) {
  if (metrics) {
    _content.Add(*metrics);
  } else {
    // The IsSet tests now fail, so selection stays off until a callback is set again.
    _qualityCallback.Set(nullptr);
    _qualityMode.Reset();
  }
}

void MediaOptimization::RecordEncodedFrame(uint32_t length, FrameType type) {
  _sentRate.Update(length, TickCounter::NowMs());
  // An empty result still refreshes the measured rate but is not counted as a frame.
  if (length == 0) return;
  // Golden frames count as key frames in the statistics, the dropper and the packet averages.
  const bool delta = type != kVideoFrameKey && type != kVideoFrameGolden;
  ++(delta ? _sentFrames.deltaFrames : _sentFrames.keyFrames);
  _dropper.AddFrameSize(length, delta);
  if (_maxPayloadSize == 0) return;

  const float packets = static_cast<float>(length) / static_cast<float>(_maxPayloadSize);
  if (delta) {
    _protection.RecordPacketsPerFrame(packets);
  } else {
    _protection.RecordPacketsPerKeyFrame(packets);
  }
  if (_qualityCallback.IsSet()) _qualityMode.RecordEncodedSize(length);
}

uint32_t MediaOptimization::IncomingFrameRate() {
  return RoundTo<uint32_t>(_incomingRate.Update(TickCounter::NowMs()));
}

float MediaOptimization::ActualSendFrameRate() {
  return _dropper.ExpectedFrameRate(IncomingFrameRate());
}

float MediaOptimization::AverageSendBitRate() {
  // Zero bytes add no frame but measure anew, so the rate falls while the encoder is silent.
  return _sentRate.Update(0, TickCounter::NowMs()) / 1000;
}

}  // namespace kavrel::video
