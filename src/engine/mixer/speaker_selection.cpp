#include "engine/mixer/speaker_selection.h"

#include <algorithm>
#include <array>
#include <span>

namespace kavrel::engine {
namespace {

constexpr size_t kRampSamples = 80;

// From 0 to 1 in equal steps, to four decimals.
constexpr auto kRamp = [] {
  constexpr size_t kSteps = kRampSamples - 1;
  std::array<float, kRampSamples> gains{};
  for (size_t i = 0; i < gains.size(); ++i) {
    const size_t tenThousandths = (i * 10000 + kSteps / 2) / kSteps;
    gains[i] = static_cast<float>(tenThousandths) / 10000;
  }
  return gains;
}();

void RampIn(AudioFrame& frame) {
  const std::span<int16_t> samples = frame.Samples();
  for (size_t i = 0; i < std::min(samples.size(), kRampSamples); ++i) {
    samples[i] = static_cast<int16_t>(samples[i] * kRamp[i]);
  }
}

void RampOut(AudioFrame& frame) {
  const std::span<int16_t> samples = frame.Samples();
  for (size_t i = 0; i < samples.size(); ++i) {
    const float gain = i < kRampSamples ? kRamp[kRampSamples - 1 - i] : 0.0F;
    samples[i] = static_cast<int16_t>(samples[i] * gain);
  }
}

// In 64 bits, since ordinary loud speech overflows 32. A stereo frame counts as many samples as a
// mono one, which keeps the two comparable.
uint64_t CalculateEnergy(const AudioFrame& frame) {
  if (frame._energy != AudioFrame::kEnergyUnset) return frame._energy;
  uint64_t energy = 0;
  for (const int16_t sample : frame.Samples().first(frame._payloadDataLengthInSamples)) {
    energy += static_cast<uint32_t>(sample * sample);
  }
  return energy;
}

}  // namespace

SpeakerSelection::SpeakerSelection() {
  for (Seats* seats : {&_mixed, &_listenersInMix, &_newListeners, &_fadingOut}) {
    seats->reserve(kMaxMixedParticipants);
  }
}

void SpeakerSelection::Begin() {
  for (Seats* seats : {&_mixed, &_listenersInMix, &_newListeners, &_fadingOut}) seats->clear();
}

void SpeakerSelection::Offer(MixerSeat& seat) {
  if (seat.frame._vadActivity == kVadActive) {
    OfferSpeaker(seat);
  } else {
    OfferListener(seat);
  }
}

void SpeakerSelection::Finish() {
  for (const Seats* listeners : {&_listenersInMix, &_newListeners}) {
    for (MixerSeat* seat : *listeners) {
      if (_mixed.size() < kMaxMixedParticipants) _mixed.push_back(seat);
    }
  }
}

void SpeakerSelection::OfferSpeaker(MixerSeat& seat) {
  if (!seat.wasMixed) RampIn(seat.frame);
  if (_mixed.size() == kMaxMixedParticipants) {
    const auto energyOf = [](const MixerSeat* other) { return CalculateEnergy(other->frame); };
    const auto quietest = std::ranges::min_element(_mixed, {}, energyOf);
    if (energyOf(*quietest) >= energyOf(&seat)) return Drop(seat);
    Drop(**quietest);
    _mixed.erase(quietest);
  }
  _mixed.push_back(&seat);
}

void SpeakerSelection::OfferListener(MixerSeat& seat) {
  if (seat.wasMixed) {
    _listenersInMix.push_back(&seat);
  } else if (_mixed.size() + _listenersInMix.size() + _newListeners.size() <
             kMaxMixedParticipants) {
    RampIn(seat.frame);
    _newListeners.push_back(&seat);
  }
}

void SpeakerSelection::Drop(MixerSeat& seat) {
  if (!seat.wasMixed) return;
  RampOut(seat.frame);
  _fadingOut.push_back(&seat);
}

}  // namespace kavrel::engine
