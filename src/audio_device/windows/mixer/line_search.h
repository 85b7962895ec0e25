// Finds the speaker line and the microphone line of a mixer, and their controls.
#pragma once

#include <optional>

#include "audio_device/audio_endpoint.h"
#include "audio_device/windows/mixer/mixer_access.h"

namespace kavrel {

/// The IDs of the controls that a line has.
struct LineControls {
  std::optional<DWORD> volume;
  std::optional<DWORD> mute;
  std::optional<DWORD> boost;

  [[nodiscard]] std::optional<DWORD> Find(LineControl control) const {
    if (control == LineControl::kVolume) return volume;
    return control == LineControl::kMute ? mute : boost;
  }
};

/// Nothing if the mixer has no such line. A line that is found may still have no controls.
[[nodiscard]] std::optional<LineControls> FindLine(const Tracer& trace, UINT mixerId,
                                                   Direction direction);

}  // namespace kavrel
