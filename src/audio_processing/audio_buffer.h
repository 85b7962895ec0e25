// The working copy of one 10 ms frame, through which every component reads and writes its audio.
#pragma once

#include <array>
#include <cstdint>

#include "signal_processing/resampling/half_band.h"

namespace kavrel {

class AudioFrame;

inline constexpr int kMaxProcessingChannels = 2;

/// At 32000 Hz each channel is split into two bands of 16000 Hz. At lower rates the low band is the
/// whole signal and there is no high band. A mono frame is worked on in place.
class AudioBuffer {
 public:
  explicit AudioBuffer(int samplesPerChannel);

  int num_channels() const { return _numChannels; }
  int16_t samples_per_split_channel() const {
    return IsSplit() ? kQmfBandSamples : _samplesPerChannel;
  }

  int16_t* data(int channel);
  int16_t* low_pass_split_data(int channel);
  /// Null without bands.
  int16_t* high_pass_split_data(int channel);
  /// Null unless CopyLowPassToReference was called for this frame.
  const int16_t* low_pass_reference(int channel) const;

  /// The frame must outlive the work on it.
  void DeinterleaveFrom(AudioFrame* frame);
  /// Also sets the frame's channel count.
  void InterleaveTo(AudioFrame* frame) const;

  /// From stereo to mono.
  void Mix();

  /// These do nothing below 32000 Hz. Their filters run on from frame to frame.
  void SplitBands();
  void MergeBands();

  /// The low band in mono: the only channel's own, or a mix of the two.
  const int16_t* CopyAndMixLowPass();

  void CopyLowPassToReference();

 private:
  using ChannelBuffer = std::array<int16_t, 2 * kQmfBandSamples>;
  using BandBuffer = std::array<int16_t, kQmfBandSamples>;

  struct SplitChannelBuffer {
    BandBuffer low{};
    BandBuffer high{};
    QmfFilterState analysis_filter_state1{};
    QmfFilterState analysis_filter_state2{};
    QmfFilterState synthesis_filter_state1{};
    QmfFilterState synthesis_filter_state2{};
  };

  bool IsSplit() const { return _samplesPerChannel == 2 * kQmfBandSamples; }

  int16_t _samplesPerChannel;
  int _numChannels = 0;
  int16_t* _monoFrame = nullptr;  ///< The frame's own samples, when it came in mono.
  bool _referenceCopied = false;
  std::array<ChannelBuffer, kMaxProcessingChannels> _channels{};
  std::array<SplitChannelBuffer, kMaxProcessingChannels> _splitChannels{};
  std::array<BandBuffer, kMaxProcessingChannels> _lowPassReferences{};
  BandBuffer _mixedLowPass{};
};

}  // namespace kavrel
