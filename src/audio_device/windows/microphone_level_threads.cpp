#include "audio_device/windows/microphone_level_threads.h"

namespace kavrel {
namespace {

constexpr DWORD kReadIntervalMs = 1000;

}  // namespace

bool MicrophoneLevelThreads::Start() {
  if (Stop()) {
    ResetEvent(_shutdown.get());
    // A level that the last run left unapplied is stale by now.
    ResetEvent(_levelPending.get());
    if (Launch(_getter, &MicrophoneLevelThreads::ReadLevels, "getter") &&
        Launch(_setter, &MicrophoneLevelThreads::WriteLevels, "setter")) {
      return true;
    }
    static_cast<void>(Stop());  // A thread that will not end is traced.
  }
  return false;
}

bool MicrophoneLevelThreads::Stop() {
  SetEvent(_shutdown.get());
  const bool getterEnded = Join(_getter, "getter");
  return Join(_setter, "setter") && getterEnded;
}

bool MicrophoneLevelThreads::Launch(SystemThread& thread, void (MicrophoneLevelThreads::*body)(),
                                    const char* role) {
  if (!_shutdown || !_levelPending ||
      !thread.Start([this, body] { (this->*body)(); }, THREAD_PRIORITY_NORMAL)) {
    _context.trace.Error("  failed to create the volume %s thread", role);
    return false;
  }
  return true;
}

bool MicrophoneLevelThreads::Join(SystemThread& thread, const char* role) const {
  if (!thread.Exists()) return true;
  if (!thread.Join()) {
    _context.trace.Error("  failed to close down volume %s thread", role);
    return false;
  }
  _context.trace.DebugInfo("  volume %s thread is now closed", role);
  return true;
}

uint32_t MicrophoneLevelThreads::WantedLevel() const {
  return _context.agc && _context.buffer != nullptr ? _context.buffer->NewMicLevel() : 0;
}

void MicrophoneLevelThreads::Apply(uint32_t level) {
  _pendingLevel = level;
  SetEvent(_levelPending.get());
}

void MicrophoneLevelThreads::ReadLevels() {
  DWORD result = 0;
  while ((result = WaitForSingleObject(_shutdown.get(), kReadIntervalMs)) == WAIT_TIMEOUT) {
    uint32_t level = 0;
    if (_context.agc && _microphone.ReadVolume(VolumeProperty::kValue, level) == 0 &&
        _context.buffer != nullptr) {
      _context.buffer->SetCurrentMicLevel(level);
    }
  }
  if (result != WAIT_OBJECT_0) {
    _context.trace.Warning("  unknown wait termination on get volume thread");
  }
}

void MicrophoneLevelThreads::WriteLevels() {
  DWORD result = 0;
  while ((result = WaitForEither(_shutdown, _levelPending, INFINITE)) == WAIT_OBJECT_0 + 1) {
    if (_microphone.SetVolume(_pendingLevel) == -1) {
      _context.trace.Warning("  the required modification of the microphone volume failed");
    }
  }
  if (result != WAIT_OBJECT_0) {
    _context.trace.Warning("  unknown wait termination on set volume thread");
  }
}

}  // namespace kavrel
