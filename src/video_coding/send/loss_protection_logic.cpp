/*
 * Filters loss and packet counts over time and gathers them, with the values set directly, in one
 * parameter set. Nothing reaches the selected method until UpdateMethod hands that set over, so
 * setters and recorders come first.
 */
#include "video_coding/send/loss_protection_logic.h"

#include "platform/tick_counter.h"
#include "video_coding/rounding.h"

namespace kavrel::video {

void LossProtectionLogic::TimeAverage::Add(float sample) {
  const int64_t nowMs = TickCounter::NowMs();
  // The elapsed milliseconds are the filter's steps: after one second the old value keeps
  // 0.9999^1000, about 90%. A second sample within the same millisecond changes nothing.
  filter.Apply(static_cast<float>(nowMs - lastMs), sample);
  lastMs = nowMs;
}

void LossProtectionLogic::Reset() {
  _method.reset();
  _averageLoss = {};
  _worstLoss = {};
  _packetsPerFrame = {};
  _packetsPerKeyFrame.lastMs = TickCounter::NowMs();
}

bool LossProtectionLogic::SelectMethod(ProtectionType type) {
  if (_method && _method->Type() == type) return false;
  _method = ProtectionMethod::Create(type);
  return true;
}

void LossProtectionLogic::RemoveMethod(ProtectionType type) {
  if (_method && _method->Type() == type) _method.reset();
}

void LossProtectionLogic::UpdateMethod() {
  if (!_method) return;
  // Either average is -1 until its first sample.
  _parameters.packetsPerFrame = _packetsPerFrame.filter.Value();
  _parameters.packetsPerKeyFrame = _packetsPerKeyFrame.filter.Value();
  _method->UpdateParameters(_parameters);
}

void LossProtectionLogic::RecordLoss(uint8_t loss) {
  _worstLoss.Add(loss, TickCounter::NowMs());
  _averageLoss.Add(loss);
  // Writes the same field as SetLoss, so the later call wins.
  _parameters.lossProbability = _averageLoss.filter.Value() / 255;
}

uint8_t LossProtectionLogic::FilteredLoss() const {
  if (_method && _method->Type() == ProtectionType::kFec) {
    return static_cast<uint8_t>(_worstLoss.Maximum(TickCounter::NowMs()));
  }
  // Before any loss is recorded the average is -1, which rounds to 0.
  return RoundTo<uint8_t>(_averageLoss.filter.Value());
}

void LossProtectionLogic::SetFrameSize(uint16_t width, uint16_t height) {
  _parameters.width = width;
  _parameters.height = height;
}

}  // namespace kavrel::video
