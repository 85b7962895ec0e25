// The block of 16-bit PCM that every audio path passes along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel {

/// Capacity of a frame, counted over all channels.
inline constexpr size_t kAudioFrameMaxSamples = 3840;

/// What produced a frame's samples.
enum SpeechType : int32_t {
  kNormalSpeech = 0,
  kPLC = 1,     ///< Loss concealment.
  kCNG = 2,     ///< Comfort noise.
  kPLCCNG = 3,  ///< Concealment that has faded into comfort noise.
  kUndefined = 4,
};

enum VADActivity : int32_t { kVadActive = 0, kVadPassive = 1, kVadUnknown = 2 };

/// A plain value without heap memory or a lock. One thread owns a frame at a time.
class AudioFrame {
 public:
  static constexpr uint32_t kEnergyUnset = 0xFFFFFFFF;
  static constexpr int32_t kVolumeUnset = -1;

  AudioFrame() = default;
  AudioFrame(const AudioFrame&) = default;
  virtual ~AudioFrame() = default;

  /// Sets every field and copies the samples, or writes zeros for null data. Returns -1, with the
  /// length 0 but the other fields stored, if the channel count or the length is impossible.
  [[nodiscard]] int32_t UpdateFrame(int32_t id, uint32_t timeStamp, const int16_t* payloadData,
                                    uint16_t samplesPerChannel, int32_t frequencyInHz,
                                    SpeechType speechType, VADActivity vadActivity,
                                    uint8_t audioChannel = 1, int32_t volume = kVolumeUnset,
                                    uint32_t energy = kEnergyUnset);

  /// Copies the fields and the samples in use. An impossible source changes nothing.
  AudioFrame& operator=(const AudioFrame& other);

  /// Mixes `other` in with saturation; an empty frame takes its samples. Frames that differ in
  /// channel count or length are not mixed. Id, timestamp and frequency never change.
  AudioFrame& operator+=(const AudioFrame& other);

  /// The samples in use, of all channels.
  std::span<int16_t> Samples() { return {_payloadData, SampleCount()}; }
  std::span<const int16_t> Samples() const { return {_payloadData, SampleCount()}; }

  int32_t _id = -1;
  uint32_t _timeStamp = 0;                           ///< Of the first sample.
  int16_t _payloadData[kAudioFrameMaxSamples] = {};  ///< Stereo is interleaved, left first.
  uint16_t _payloadDataLengthInSamples = 0;          ///< Per channel.
  int32_t _frequencyInHz = 0;
  uint8_t _audioChannel = 1;  ///< Number of channels, 1 or 2.
  SpeechType _speechType = kUndefined;
  VADActivity _vadActivity = kVadUnknown;
  uint32_t _energy = kEnergyUnset;
  int32_t _volume = kVolumeUnset;

 private:
  size_t SampleCount() const {
    const size_t count = size_t{_payloadDataLengthInSamples} * _audioChannel;
    return count < kAudioFrameMaxSamples ? count : kAudioFrameMaxSamples;
  }
};

}  // namespace kavrel
