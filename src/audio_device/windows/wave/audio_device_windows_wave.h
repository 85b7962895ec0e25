// The platform device for the waveform-audio API, which every Windows has. It runs at 48 kHz, and
// since that API is polled here, one thread serves both directions on a 2 ms timer.
#pragma once

#include <cstdint>

#include "audio_device/audio_device_platform.h"
#include "audio_device/paced_thread.h"
#include "audio_device/windows/wave/wave_recording.h"

namespace kavrel {

/// The audio thread and the two microphone-level threads run from Init to Terminate.
class AudioDeviceWindowsWave final : public AudioDevicePlatform {
 public:
  explicit AudioDeviceWindowsWave(int32_t id);
  ~AudioDeviceWindowsWave() override;

 private:
  /// Touched only by the audio thread.
  struct TimerWatch {
    uint32_t lastTickMs = 0;
    int faults = 0;
    int restarts = 0;
  };

  AudioEndpoint& Endpoint(Direction direction) override;
  AudioStream& Stream(Direction direction) override;
  uint32_t FixedSampleRate() const override { return kWaveRateHz; }
  [[nodiscard]] bool Open() override;
  [[nodiscard]] bool Close() override;
  [[nodiscard]] int32_t WriteOutputVolume(uint16_t left, uint16_t right) override;
  [[nodiscard]] int32_t ReadOutputVolume(uint16_t& left, uint16_t& right) override;
  uint16_t LoadPercent() const override { return _session.load.Percent(); }
  void WriteBufferPolicy(BufferType type, uint16_t sizeMs) override;
  void ReadBufferPolicy(BufferType& type, uint16_t& sizeMs) const override;

  void ThreadProcess();
  void CheckTimerPeriod(uint32_t nowMs);

  /// Each member uses those above it.
  AudioMixerManager _mixers;
  WaveEndpoint _speaker;
  WaveEndpoint _microphone;
  MicrophoneLevelThreads _levelThreads;
  WaveSession _session;
  WavePlayout _playout;
  WaveRecording _recording;
  TimerWatch _timerWatch;
  PacedThread _audioThread;
};

}  // namespace kavrel
