#include "video_coding/send/loss_protection_logic.h"

#include "platform/tick_counter.h"

namespace kavrel::video {

void LossProtectionLogic::TimedAverage::Add(float sample) {
  const int64_t nowMs = TickCounter::NowMs();
  filter.Apply(static_cast<float>(nowMs - lastUpdateMs), sample);
  lastUpdateMs = nowMs;
}

void LossProtectionLogic::Reset() {
  _loss = {};
  _lossPeaks.Reset();
  _packetsPerDeltaFrame = {};
  _packetsPerKeyFrame.lastUpdateMs = TickCounter::NowMs();
  _method.reset();
}

bool LossProtectionLogic::SelectMethod(ProtectionType type) {
  if (_method && _method->Type() == type) {
    return false;
  }
  _method = ProtectionMethod::Create(type);
  return true;
}

bool LossProtectionLogic::RemoveMethod(ProtectionType type) {
  if (!_method) {
    return false;
  }
  if (_method->Type() == type) {
    _method.reset();
  }
  return true;
}

bool LossProtectionLogic::UpdateMethod() {
  if (!_method) {
    return false;
  }
  _parameters.packetsPerDeltaFrame = _packetsPerDeltaFrame.filter.Value();
  _parameters.packetsPerKeyFrame = _packetsPerKeyFrame.filter.Value();
  _method->UpdateParameters(_parameters);
  return true;
}

void LossProtectionLogic::RecordLoss(uint8_t loss) {
  _lossPeaks.Add(loss, TickCounter::NowMs());
  _loss.Add(loss);
  _parameters.lossProbability = _loss.filter.Value() / 255;
}

uint8_t LossProtectionLogic::FilteredLoss() const {
  if (_method && _method->Type() == ProtectionType::kFec) {
    return static_cast<uint8_t>(_lossPeaks.Peak(TickCounter::NowMs()));
  }
  return static_cast<uint8_t>(std::lround(std::max(_loss.filter.Value(), 0.0F)));
}

}  // namespace kavrel::video
