#include "audio_device/windows/wave/audio_device_windows_wave.h"

#include <utility>

namespace kavrel {
namespace {

constexpr uint32_t kTimerPeriodMs = 2;

constexpr DeviceDescription kDescription = {
    .className = "AudioDeviceWindowsWave",
    .constructorName = "kavrel::AudioDeviceWindowsWave::AudioDeviceWindowsWave",
    .destructorName = "kavrel::AudioDeviceWindowsWave::~AudioDeviceWindowsWave",
    .layer = AudioDeviceModule::kWindowsWaveAudio,
    .supportsAgc = true,
    .supportsStereo = true,
    .traceLevels = {.setMicrophoneVolume = kNotTraced,
                    .maxMicrophoneVolume = kNotTraced,
                    .minMicrophoneVolume = kNotTraced,
                    .health = kNotTraced},
};

}  // namespace

AudioDeviceWindowsWave::AudioDeviceWindowsWave(int32_t id)
    : AudioDevicePlatform(id, kDescription),
      _mixers(id),
      _speaker(_context, Direction::kPlayout, _mixers.Speaker()),
      _microphone(_context, Direction::kRecording, _mixers.Microphone()),
      _levelThreads(_context, _microphone),
      _playout(_context, _speaker, _session),
      _recording(_context, _microphone, _session, _playout, _levelThreads),
      _audioThread(_context.trace, {"kavrel_audio_module_thread", kTimerPeriodMs},
                   [this] { ThreadProcess(); }) {
  _session.wakeAudioThread = [this] { _audioThread.Wake(); };
}

AudioDeviceWindowsWave::~AudioDeviceWindowsWave() { TerminateForDestruction(); }

AudioEndpoint& AudioDeviceWindowsWave::Endpoint(Direction direction) {
  return *Pick(direction, &_speaker, &_microphone);
}

AudioStream& AudioDeviceWindowsWave::Stream(Direction direction) {
  return *Pick<AudioStream*>(direction, &_playout, &_recording);
}

bool AudioDeviceWindowsWave::Open() {
  _mixers.EnumerateAll();
  if (!_audioThread.Start()) return false;
  _context.trace.DebugInfo("periodic timer (dT=%u) is now active", kTimerPeriodMs);
  if (!_levelThreads.Start()) {
    static_cast<void>(_audioThread.Stop());  // A thread that will not end is traced.
    return false;
  }
  return true;
}

bool AudioDeviceWindowsWave::Close() {
  const bool audioEnded = _audioThread.Stop();
  const bool levelsEnded = _levelThreads.Stop();
  _mixers.Close();

  ScopedLock lock(*_context.lock);
  _speaker.Deselect();
  _microphone.Deselect();
  return audioEnded && levelsEnded;
}

int32_t AudioDeviceWindowsWave::WriteOutputVolume(uint16_t left, uint16_t right) {
  return _playout.WriteVolume(left, right);
}

int32_t AudioDeviceWindowsWave::ReadOutputVolume(uint16_t& left, uint16_t& right) {
  return _playout.ReadVolume(left, right);
}

void AudioDeviceWindowsWave::WriteBufferPolicy(BufferType type, uint16_t sizeMs) {
  _playout.Threshold().SetPolicy(type, sizeMs);
}

void AudioDeviceWindowsWave::ReadBufferPolicy(BufferType& type, uint16_t& sizeMs) const {
  type = _playout.Threshold().Type();
  sizeMs = _playout.Threshold().ThresholdMs();
}

void AudioDeviceWindowsWave::ThreadProcess() {
  const uint32_t nowMs = timeGetTime();
  const bool playoutStarted = _playout.StartIfRequested(nowMs);
  if (_recording.StartIfRequested(nowMs) || playoutStarted) {
    _timerWatch = {.lastTickMs = nowMs};
  }
  if (_context.playout.running || _context.recording.running) {
    CheckTimerPeriod(nowMs);
  }
  _playout.Serve(nowMs);
  _recording.Serve(nowMs);
}

// Multimedia timers can lose their resolution, after a suspend for one, and a restart restores it.
void AudioDeviceWindowsWave::CheckTimerPeriod(uint32_t nowMs) {
  constexpr uint32_t kLateGapMs = 8;
  constexpr int kFaultsBeforeRestart = 5;
  constexpr int kMaxRestarts = 2;
  // Gives a restart time to show whether it helped.
  constexpr int kFaultsAfterRestart = -20;

  TimerWatch& watch = _timerWatch;
  if (nowMs - std::exchange(watch.lastTickMs, nowMs) < kLateGapMs) {
    watch.faults = 0;
    watch.restarts = 0;
  } else if (watch.restarts < kMaxRestarts && ++watch.faults > kFaultsBeforeRestart) {
    _context.utilityTrace.Warning(" timer issue detected => timer is restarted");
    _audioThread.RestartTimer();
    ++watch.restarts;
    watch.faults = kFaultsAfterRestart;
  }
}

}  // namespace kavrel
