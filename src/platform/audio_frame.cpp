#include "platform/audio_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

bool Fits(size_t samplesPerChannel, size_t channels) {
  return (channels == 1 || channels == 2) && samplesPerChannel * channels <= kAudioFrameMaxSamples;
}

bool IsSound(const AudioFrame& frame) {
  return Fits(frame._payloadDataLengthInSamples, frame._audioChannel);
}

VADActivity MergeActivity(VADActivity a, VADActivity b) {
  if (a == kVadActive || b == kVadActive) return kVadActive;
  return a == kVadUnknown || b == kVadUnknown ? kVadUnknown : kVadPassive;
}

}  // namespace

int32_t AudioFrame::UpdateFrame(int32_t id, uint32_t timeStamp, const int16_t* payloadData,
                                uint16_t samplesPerChannel, int32_t frequencyInHz,
                                SpeechType speechType, VADActivity vadActivity,
                                uint8_t audioChannel, int32_t volume, uint32_t energy) {
  _id = id;
  _timeStamp = timeStamp;
  _frequencyInHz = frequencyInHz;
  _speechType = speechType;
  _vadActivity = vadActivity;
  _audioChannel = audioChannel;
  _volume = volume;
  _energy = energy;

  if (!Fits(samplesPerChannel, audioChannel)) {
    _payloadDataLengthInSamples = 0;
    return -1;
  }
  _payloadDataLengthInSamples = samplesPerChannel;
  if (payloadData) {
    // The data may be this frame's own.
    std::memmove(_payloadData, payloadData, Samples().size_bytes());
  } else {
    std::ranges::fill(Samples(), 0);
  }
  return 0;
}

AudioFrame& AudioFrame::operator=(const AudioFrame& other) {
  if (this != &other && IsSound(other)) {
    // The source was checked.
    static_cast<void>(UpdateFrame(other._id, other._timeStamp, other._payloadData,
                                  other._payloadDataLengthInSamples, other._frequencyInHz,
                                  other._speechType, other._vadActivity, other._audioChannel,
                                  other._volume, other._energy));
  }
  return *this;
}

AudioFrame& AudioFrame::operator+=(const AudioFrame& other) {
  if (_audioChannel != other._audioChannel || !IsSound(other)) return *this;

  const auto added = other.Samples();
  if (_payloadDataLengthInSamples == other._payloadDataLengthInSamples) {
    for (size_t i = 0; i < added.size(); ++i) {
      _payloadData[i] = SaturateTo<int16_t>(_payloadData[i] + added[i]);
    }
  } else if (_payloadDataLengthInSamples == 0) {
    _payloadDataLengthInSamples = other._payloadDataLengthInSamples;
    std::ranges::copy(added, _payloadData);
  } else {
    return *this;
  }

  _vadActivity = MergeActivity(_vadActivity, other._vadActivity);
  if (_speechType != other._speechType) _speechType = kUndefined;
  _energy = kEnergyUnset;
  _volume = kVolumeUnset;
  return *this;
}

}  // namespace kavrel
