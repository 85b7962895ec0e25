// Runs a borrowed voice activity detector on the decoded audio.
#pragma once

#include "jitter_buffer/signal/speech_buffer.h"
#include "jitter_buffer/tesva_types.h"

namespace kavrel::tesva {

/// It rests above 16 kHz, and for 30 s after a sign that the sender marks its pauses itself. While
/// it rests or is absent, all audio counts as active.
class PostDecodeVad {
 public:
  struct Hooks {
    void* instance = nullptr;
    KavrelTesva_VadInitFunction init = nullptr;
    KavrelTesva_VadSetModeFunction setMode = nullptr;
    KavrelTesva_VadProcessFunction process = nullptr;
  };

  /// These return the detector's result. One that fails to start is dropped.
  [[nodiscard]] int Attach(const Hooks& hooks, SampleRate rate);
  [[nodiscard]] int Restart(SampleRate rate);
  [[nodiscard]] int SetMode(int mode);

  /// Once a block, with whatever was decoded for it.
  void Update(ConstSamples decoded, bool senderMarksPause, SampleRate rate);

  bool Running() const { return _enabled; }
  bool Passive() const { return _passive; }

 private:
  bool Attached() const;
  bool HearsVoice(ConstSamples decoded, SampleRate rate) const;

  Hooks _hooks;
  int _mode = 0;
  bool _enabled = false;
  bool _passive = false;
  int _restedBlocks = 0;
};

}  // namespace kavrel::tesva
