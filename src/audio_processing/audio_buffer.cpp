/*
 * Offers one frame's samples by channel, whole or as bands. DeinterleaveFrom comes first: it
 * decides whether later calls work in the frame's own memory (mono) or in separate channel buffers
 * (stereo). Mix changes the whole channels, so it must precede SplitBands to reach the bands.
 * MergeBands has to run before InterleaveTo for work on split bands to reach the frame.
 */
#include "audio_processing/audio_buffer.h"

#include <algorithm>

#include "platform/audio_frame.h"

namespace kavrel {
namespace {

// `out` may be `left`.
void StereoToMono(const int16_t* left, const int16_t* right, int16_t* out, int count) {
  // The sum is formed in int, so two full-scale samples do not overflow. The shift rounds down: -3
  // and 0 give -2.
  std::transform(left, left + count, right, out,
                 [](int a, int b) { return static_cast<int16_t>((a + b) >> 1); });
}

}  // namespace

AudioBuffer::AudioBuffer(int samplesPerChannel)
    : _samplesPerChannel(static_cast<int16_t>(samplesPerChannel)) {}

int16_t* AudioBuffer::data(int channel) {
  return _monoFrame != nullptr ? _monoFrame : _channels[channel].data();
}

int16_t* AudioBuffer::low_pass_split_data(int channel) {
  return IsSplit() ? _splitChannels[channel].low.data() : data(channel);
}

int16_t* AudioBuffer::high_pass_split_data(int channel) {
  return IsSplit() ? _splitChannels[channel].high.data() : nullptr;
}

const int16_t* AudioBuffer::low_pass_reference(int channel) const {
  return _referenceCopied ? _lowPassReferences[channel].data() : nullptr;
}

void AudioBuffer::DeinterleaveFrom(AudioFrame* frame) {
  _numChannels = frame->_audioChannel;
  // Drops the previous frame's reference, so low_pass_reference gives null until a new copy is
  // made.
  _referenceCopied = false;
  _monoFrame = _numChannels == 1 ? frame->_payloadData : nullptr;
  if (_monoFrame != nullptr) return;

  for (int channel = 0; channel < _numChannels; ++channel) {
    for (int i = 0; i < _samplesPerChannel; ++i) {
      _channels[channel][i] = frame->_payloadData[i * _numChannels + channel];
    }
  }
}

void AudioBuffer::InterleaveTo(AudioFrame* frame) const {
  // A mono frame already holds the result. After Mix the pointer is still null, so a stereo frame
  // gets channel 0 packed at its start and a channel count of 1.
  if (_monoFrame != nullptr) return;

  frame->_audioChannel = static_cast<uint8_t>(_numChannels);
  for (int channel = 0; channel < _numChannels; ++channel) {
    for (int i = 0; i < _samplesPerChannel; ++i) {
      frame->_payloadData[i * _numChannels + channel] = _channels[channel][i];
    }
  }
}

void AudioBuffer::Mix() {
  StereoToMono(data(0), data(1), data(0), _samplesPerChannel);
  _numChannels = 1;
}

void AudioBuffer::SplitBands() {
  if (!IsSplit()) return;
  for (int channel = 0; channel < _numChannels; ++channel) {
    SplitChannelBuffer& split = _splitChannels[channel];
    KavrelSpl_SplitBandsQmf(data(channel), split.low.data(), split.high.data(),
                            split.analysis_filter_state1.data(),
                            split.analysis_filter_state2.data());
  }
}

void AudioBuffer::MergeBands() {
  if (!IsSplit()) return;
  for (int channel = 0; channel < _numChannels; ++channel) {
    SplitChannelBuffer& split = _splitChannels[channel];
    KavrelSpl_MergeBandsQmf(split.low.data(), split.high.data(), data(channel),
                            split.synthesis_filter_state1.data(),
                            split.synthesis_filter_state2.data());
  }
}

const int16_t* AudioBuffer::CopyAndMixLowPass() {
  // In mono this is the live band, so later changes to it show through the returned pointer.
  if (_numChannels == 1) return low_pass_split_data(0);
  StereoToMono(low_pass_split_data(0), low_pass_split_data(1), _mixedLowPass.data(),
               samples_per_split_channel());
  return _mixedLowPass.data();
}

void AudioBuffer::CopyLowPassToReference() {
  _referenceCopied = true;
  for (int channel = 0; channel < _numChannels; ++channel) {
    // Later work on the band leaves this copy alone. At 32000 Hz SplitBands must have run first,
    // or the band copied is not this frame's.
    std::copy_n(low_pass_split_data(channel), samples_per_split_channel(),
                _lowPassReferences[channel].begin());
  }
}

}  // namespace kavrel
