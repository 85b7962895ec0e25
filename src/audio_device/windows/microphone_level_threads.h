// Carries the analog microphone level between the device and the engine's gain control. Volume
// calls can take many milliseconds, so they run on two threads of their own and never on an audio
// thread: one reads the level once a second, the other applies the levels that the engine asks for.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio_device/audio_endpoint.h"
#include "audio_device/windows/system_thread.h"

namespace kavrel {

class MicrophoneLevelThreads {
 public:
  MicrophoneLevelThreads(DeviceContext& context, AudioEndpoint& microphone)
      : _context(context), _microphone(microphone) {}
  /// A thread that will not end is traced.
  ~MicrophoneLevelThreads() { static_cast<void>(Stop()); }

  /// On failure neither thread is left running. Neither call may hold the device lock.
  [[nodiscard]] bool Start();
  /// False if a thread is still busy; the next Stop or the destructor waits for it again.
  [[nodiscard]] bool Stop();

  /// For the audio thread, after a delivery: the level that the engine wants now, or 0.
  uint32_t WantedLevel() const;
  void Apply(uint32_t level);

 private:
  [[nodiscard]] bool Launch(SystemThread& thread, void (MicrophoneLevelThreads::*body)(),
                            const char* role);
  [[nodiscard]] bool Join(SystemThread& thread, const char* role) const;
  void ReadLevels();
  void WriteLevels();

  DeviceContext& _context;
  AudioEndpoint& _microphone;
  std::atomic<uint32_t> _pendingLevel = 0;
  const SystemHandle _shutdown = MakeEvent(EventReset::kManual);
  const SystemHandle _levelPending = MakeEvent(EventReset::kAutomatic);
  SystemThread _getter;
  SystemThread _setter;
};

}  // namespace kavrel
