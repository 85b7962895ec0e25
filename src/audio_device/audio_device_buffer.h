// The single path between a platform device and the engine's AudioTransport: one 10 ms block in
// each direction, with the level and delay data that travel with recorded audio.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "orvane/audio_device.h"
#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/file_stream.h"
#include "platform/trace.h"

namespace kavrel {

/// The capture thread calls SetRecordedBuffer, SetVQEData and DeliverRecordedData, the playout
/// thread RequestPlayoutData and GetPlayoutData, and API threads the rest. `_lock` guards the
/// formats, the blocks' shapes and the taps. The transport's slot holds its lock across every call
/// into the transport, so the engine's capture and playout paths never run at the same time.
class AudioDeviceBuffer {
 public:
  /// 10 ms of 48 kHz stereo.
  static constexpr size_t kMaxBlockBytes = 1920;
  static constexpr size_t kMaxBlockSamples = kMaxBlockBytes / sizeof(int16_t);

  AudioDeviceBuffer();
  ~AudioDeviceBuffer();

  void SetId(int32_t id);
  /// Waits for a call in progress. Null deregisters.
  int32_t RegisterAudioCallback(AudioTransport* transport);
  int32_t InitPlayout();
  int32_t InitRecording();

  int32_t SetRecordingSampleRate(uint32_t fsHz);
  int32_t SetPlayoutSampleRate(uint32_t fsHz);
  uint32_t RecordingSampleRate() const;
  uint32_t PlayoutSampleRate() const;
  /// One recording channel also resets the channel choice to both.
  int32_t SetRecordingChannels(uint8_t channels);
  int32_t SetPlayoutChannels(uint8_t channels);
  /// Keeps one channel of a stereo recording. Refused while the device records mono.
  [[nodiscard]] int32_t SetRecordingChannel(AudioDeviceModule::ChannelType channel);
  int32_t RecordingChannel(AudioDeviceModule::ChannelType& channel) const;

  [[nodiscard]] int32_t StartInputFileRecording(const char* fileName);
  int32_t StopInputFileRecording();
  [[nodiscard]] int32_t StartOutputFileRecording(const char* fileName);
  int32_t StopOutputFileRecording();

  int32_t SetCurrentMicLevel(uint32_t level);
  /// The level that the engine asked for with the last block; 0 means no change.
  uint32_t NewMicLevel() const { return _newMicLevel; }
  int32_t SetVQEData(uint32_t playDelayMS, uint32_t recDelayMS, int32_t clockDrift);

  /// Takes `nSamples` interleaved frames. A refused block leaves nothing to deliver.
  [[nodiscard]] int32_t SetRecordedBuffer(std::span<const int16_t> audioBuffer, uint32_t nSamples);
  [[nodiscard]] int32_t DeliverRecordedData();

  /// Asks the transport for `nSamples` frames. Returns how many it gave (the rest is silence), or
  /// -1 for a refused request, which leaves nothing to play.
  [[nodiscard]] int32_t RequestPlayoutData(uint32_t nSamples);
  /// Fills all of `audioBuffer`: the block, then silence. Returns the frames that were requested.
  int32_t GetPlayoutData(std::span<int16_t> audioBuffer);

 private:
  struct Format {
    uint32_t rateHz = 0;
    uint8_t channels = 0;
  };

  /// A block remembers its own shape, so a format change between two calls cannot skew it.
  struct Block {
    std::array<int16_t, kMaxBlockSamples> data{};
    uint32_t frames = 0;
    uint8_t channels = 0;

    /// Leaves the block empty and returns false if that shape does not fit.
    [[nodiscard]] bool Reshape(uint32_t newFrames, uint8_t newChannels);
    std::span<int16_t> Samples() { return std::span(data).first(size_t{frames} * channels); }
    uint8_t BytesPerFrame() const { return static_cast<uint8_t>(channels * sizeof(int16_t)); }
  };

  [[nodiscard]] int32_t OpenTap(FileStream& tap, const char* fileName);
  int32_t CloseTap(FileStream& tap);
  uint32_t FillPlayoutBlock(uint32_t rateHz);

  Tracer _trace{kTraceAudioDevice};
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  CallbackSlot<AudioTransport> _transport;

  Format _recordingFormat;
  Format _playoutFormat;
  AudioDeviceModule::ChannelType _recordingChannel = AudioDeviceModule::kChannelBoth;
  Block _recorded;
  Block _playout;
  const std::unique_ptr<FileStream> _inputTap = FileStream::Create();
  const std::unique_ptr<FileStream> _outputTap = FileStream::Create();

  std::atomic<uint32_t> _currentMicLevel = 0;
  std::atomic<uint32_t> _newMicLevel = 0;
  std::atomic<uint32_t> _totalDelayMs = 0;
  std::atomic<int32_t> _clockDrift = 0;
};

}  // namespace kavrel
