#include "audio_device/audio_device_buffer.h"

#include <algorithm>

namespace kavrel {
namespace {

// Beyond this the echo canceller is unlikely to find the echo.
constexpr uint32_t kLongDelayMs = 300;

void WriteToTap(FileStream& tap, std::span<const int16_t> samples) {
  if (tap.IsOpen()) {
    // A tap is a debugging aid: a lost write must not disturb the audio.
    static_cast<void>(tap.Write(samples.data(), static_cast<int>(samples.size_bytes())));
  }
}

}  // namespace

bool AudioDeviceBuffer::Block::Reshape(uint32_t newFrames, uint8_t newChannels) {
  const bool fits = newChannels != 0 && newFrames <= data.size() / newChannels;
  frames = fits ? newFrames : 0;
  channels = newChannels;
  return fits;
}

AudioDeviceBuffer::AudioDeviceBuffer() {
  _trace.Memory("%s created", "kavrel::AudioDeviceBuffer::AudioDeviceBuffer");
}

AudioDeviceBuffer::~AudioDeviceBuffer() {
  _trace.Memory("%s destroyed", "kavrel::AudioDeviceBuffer::~AudioDeviceBuffer");
}

void AudioDeviceBuffer::SetId(int32_t id) {
  _trace.SetId(id);
  _trace.Memory("AudioDeviceBuffer::SetId(id=%d)", id);
}

int32_t AudioDeviceBuffer::RegisterAudioCallback(AudioTransport* transport) {
  _trace.ModuleCall("AudioDeviceBuffer::RegisterAudioCallback(AudioTransport=0x%zx)",
                    reinterpret_cast<size_t>(transport));
  _transport.Set(transport);
  return 0;
}

int32_t AudioDeviceBuffer::InitPlayout() {
  _trace.Memory("kavrel::AudioDeviceBuffer::InitPlayout");
  return 0;
}

int32_t AudioDeviceBuffer::InitRecording() {
  _trace.Memory("kavrel::AudioDeviceBuffer::InitRecording");
  return 0;
}

int32_t AudioDeviceBuffer::SetRecordingSampleRate(uint32_t fsHz) {
  _trace.Memory("AudioDeviceBuffer::SetRecordingSampleRate(fsHz=%u)", fsHz);
  ScopedLock lock(*_lock);
  _recordingFormat.rateHz = fsHz;
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutSampleRate(uint32_t fsHz) {
  _trace.Memory("AudioDeviceBuffer::SetPlayoutSampleRate(fsHz=%u)", fsHz);
  ScopedLock lock(*_lock);
  _playoutFormat.rateHz = fsHz;
  return 0;
}

uint32_t AudioDeviceBuffer::RecordingSampleRate() const {
  ScopedLock lock(*_lock);
  return _recordingFormat.rateHz;
}

uint32_t AudioDeviceBuffer::PlayoutSampleRate() const {
  ScopedLock lock(*_lock);
  return _playoutFormat.rateHz;
}

int32_t AudioDeviceBuffer::SetRecordingChannels(uint8_t channels) {
  _trace.Memory("AudioDeviceBuffer::SetRecordingChannels(channels=%u)", channels);
  ScopedLock lock(*_lock);
  _recordingFormat.channels = channels;
  if (channels == 1) {
    _recordingChannel = AudioDeviceModule::kChannelBoth;
  }
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutChannels(uint8_t channels) {
  _trace.Memory("AudioDeviceBuffer::SetPlayoutChannels(channels=%u)", channels);
  ScopedLock lock(*_lock);
  _playoutFormat.channels = channels;
  return 0;
}

int32_t AudioDeviceBuffer::SetRecordingChannel(AudioDeviceModule::ChannelType channel) {
  ScopedLock lock(*_lock);
  if (_recordingFormat.channels == 1) return -1;
  _recordingChannel = channel;
  return 0;
}

int32_t AudioDeviceBuffer::RecordingChannel(AudioDeviceModule::ChannelType& channel) const {
  ScopedLock lock(*_lock);
  channel = _recordingChannel;
  return 0;
}

int32_t AudioDeviceBuffer::StartInputFileRecording(const char* fileName) {
  _trace.Memory("kavrel::AudioDeviceBuffer::StartInputFileRecording");
  return OpenTap(*_inputTap, fileName);
}

int32_t AudioDeviceBuffer::StopInputFileRecording() {
  _trace.Memory("kavrel::AudioDeviceBuffer::StopInputFileRecording");
  return CloseTap(*_inputTap);
}

int32_t AudioDeviceBuffer::StartOutputFileRecording(const char* fileName) {
  _trace.Memory("kavrel::AudioDeviceBuffer::StartOutputFileRecording");
  return OpenTap(*_outputTap, fileName);
}

int32_t AudioDeviceBuffer::StopOutputFileRecording() {
  _trace.Memory("kavrel::AudioDeviceBuffer::StopOutputFileRecording");
  return CloseTap(*_outputTap);
}

int32_t AudioDeviceBuffer::OpenTap(FileStream& tap, const char* fileName) {
  ScopedLock lock(*_lock);
  CloseTap(tap);
  return tap.OpenFile(fileName, /*readOnly=*/false, /*loop=*/false, /*text=*/false);
}

int32_t AudioDeviceBuffer::CloseTap(FileStream& tap) {
  ScopedLock lock(*_lock);
  static_cast<void>(tap.Flush());  // Best effort: the tap closes either way.
  tap.CloseFile();
  return 0;
}

int32_t AudioDeviceBuffer::SetCurrentMicLevel(uint32_t level) {
  _currentMicLevel = level;
  return 0;
}

int32_t AudioDeviceBuffer::SetVQEData(uint32_t playDelayMS, uint32_t recDelayMS,
                                      int32_t clockDrift) {
  const uint32_t totalDelayMs = playDelayMS + recDelayMS;
  if (totalDelayMs > kLongDelayMs) {
    Tracer(kTraceUtility, _trace.Id())
        .Warning("too long delay (play:%u rec:%u)", playDelayMS, recDelayMS);
  }
  _totalDelayMs = totalDelayMs;
  _clockDrift = clockDrift;
  return 0;
}

int32_t AudioDeviceBuffer::SetRecordedBuffer(std::span<const int16_t> audioBuffer,
                                             uint32_t nSamples) {
  ScopedLock lock(*_lock);
  const uint8_t deviceChannels = _recordingFormat.channels;
  const bool picked = _recordingChannel != AudioDeviceModule::kChannelBoth;
  if (deviceChannels == 0 || audioBuffer.size() / deviceChannels < nSamples ||
      !_recorded.Reshape(nSamples, picked ? 1 : deviceChannels)) {
    _recorded.frames = 0;
    return -1;
  }

  const std::span<int16_t> block = _recorded.Samples();
  if (picked) {
    const size_t channel = _recordingChannel == AudioDeviceModule::kChannelLeft ? 0 : 1;
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = audioBuffer[i * deviceChannels + channel];
    }
  } else {
    std::copy_n(audioBuffer.begin(), block.size(), block.begin());
  }
  WriteToTap(*_inputTap, block);
  return 0;
}

int32_t AudioDeviceBuffer::DeliverRecordedData() {
  const uint32_t rateHz = RecordingSampleRate();
  if (rateHz == 0 || _recorded.frames == 0) return -1;

  const bool delivered = _transport.Call([&](AudioTransport& transport) {
    uint32_t newMicLevel = 0;
    if (transport.RecordedDataIsAvailable(
            _recorded.data.data(), _recorded.frames, _recorded.BytesPerFrame(), _recorded.channels,
            rateHz, _totalDelayMs, _clockDrift, _currentMicLevel, newMicLevel) != -1) {
      _newMicLevel = newMicLevel;
    }
  });
  if (!delivered) _trace.Warning("failed to deliver recorded data (AudioTransport does not exist)");
  return 0;
}

int32_t AudioDeviceBuffer::RequestPlayoutData(uint32_t nSamples) {
  uint32_t rateHz = 0;
  {
    ScopedLock lock(*_lock);
    rateHz = _playoutFormat.rateHz;
    if (rateHz == 0 || !_playout.Reshape(nSamples, _playoutFormat.channels)) {
      _playout.frames = 0;
      return -1;
    }
  }

  // Whatever the transport did not write would replay the previous block as a buzz.
  const uint32_t frames = FillPlayoutBlock(rateHz);
  std::ranges::fill(_playout.Samples().subspan(size_t{frames} * _playout.channels), 0);
  return static_cast<int32_t>(frames);
}

uint32_t AudioDeviceBuffer::FillPlayoutBlock(uint32_t rateHz) {
  uint32_t frames = 0;
  int32_t result = 0;
  const bool asked = _transport.Call([&](AudioTransport& transport) {
    result = transport.NeedMorePlayData(_playout.frames, _playout.BytesPerFrame(),
                                        _playout.channels, rateHz, _playout.data.data(), frames);
  });
  if (!asked) {
    _trace.Warning("failed to feed data to playout (AudioTransport does not exist)");
    return 0;
  }
  if (result != 0) {
    _trace.Error("NeedMorePlayData() failed");
    return 0;
  }
  return std::min(frames, _playout.frames);
}

int32_t AudioDeviceBuffer::GetPlayoutData(std::span<int16_t> audioBuffer) {
  ScopedLock lock(*_lock);
  const std::span<const int16_t> block =
      _playout.Samples().first(std::min(_playout.Samples().size(), audioBuffer.size()));
  std::ranges::copy(block, audioBuffer.begin());
  std::ranges::fill(audioBuffer.subspan(block.size()), 0);
  WriteToTap(*_outputTap, block);
  return static_cast<int32_t>(_playout.frames);
}

}  // namespace kavrel
