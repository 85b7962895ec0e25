// Volume, mute and boost for the Wave device, through the Windows mixer that belongs to the device
// it plays or records on.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <type_traits>

#include "audio_device/windows/mixer/line_search.h"
#include "audio_device/windows/wave_port.h"
#include "platform/owned.h"

namespace kavrel {

/// The speaker line or the microphone line. Any thread may call; results are 0 or -1.
class MixerLine {
 public:
  MixerLine(const Tracer& trace, Direction direction) : _trace(trace), _direction(direction) {}

  /// Looks for this line on every mixer. Fails if none has it.
  [[nodiscard]] int32_t Enumerate();
  /// Chooses the mixer of that Wave device, in place of the one chosen before.
  [[nodiscard]] int32_t Open(const WaveSelection& device);
  /// Also forgets the line, so the next Open needs an Enumerate.
  [[nodiscard]] int32_t Close();
  bool IsOpen() const;

  /// These need an open line, and all but the first fail if it lacks the control.
  [[nodiscard]] int32_t HasControl(LineControl control, bool& available) const;
  [[nodiscard]] int32_t SetVolume(uint32_t volume);
  [[nodiscard]] int32_t ReadVolume(VolumeProperty property, uint32_t& value) const;
  [[nodiscard]] int32_t SetSwitch(LineControl control, bool enable);
  [[nodiscard]] int32_t ReadSwitch(LineControl control, bool& enabled) const;

 private:
  static constexpr UINT kMaxMixers = 40;

  static void CloseMixer(HMIXER mixer) { mixerClose(mixer); }

  const char* Name() const { return Pick(_direction, "Speaker", "Microphone"); }
  const char* LowerName() const { return Pick(_direction, "speaker", "microphone"); }
  const char* Side() const { return Pick(_direction, "output", "input"); }
  MixerAccess Mixer() const { return {_trace, _mixerId}; }
  UINT MixerOf(const WaveSelection& device) const;
  /// Both trace what is missing.
  const LineControls* OpenControls() const;
  [[nodiscard]] std::optional<DWORD> ControlId(LineControl control) const;

  const Tracer& _trace;
  const Direction _direction;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  /// By mixer ID.
  std::array<std::optional<LineControls>, kMaxMixers> _lines;
  /// Only marks the mixer as chosen: the calls address it by its ID.
  Owned<std::remove_pointer_t<HMIXER>, &CloseMixer> _handle;
  UINT _mixerId = 0;
};

class AudioMixerManager {
 public:
  explicit AudioMixerManager(int32_t id);
  ~AudioMixerManager();

  MixerLine& Speaker() { return _speaker; }
  MixerLine& Microphone() { return _microphone; }

  /// Describes every mixer in the trace.
  void EnumerateAll() const;
  void Close();

 private:
  const Tracer _trace;
  MixerLine _speaker{_trace, Direction::kPlayout};
  MixerLine _microphone{_trace, Direction::kRecording};
};

}  // namespace kavrel
