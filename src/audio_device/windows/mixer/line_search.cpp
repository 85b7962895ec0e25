#include "audio_device/windows/mixer/line_search.h"

#include <span>

#include "audio_device/windows/device_text.h"
#include "audio_device/windows/mixer/mixer_listing.h"

namespace kavrel {
namespace {

// Which controls may be the microphone boost. On a source line a plain boolean is more likely its
// "select" box.
enum class BoostKinds : uint8_t { kNone, kOnOffOrLoudness, kAnySwitch };

bool IsLive(const MIXERLINEW& line) {
  return (line.fdwLine & MIXERLINE_LINEF_ACTIVE) != 0 &&
         (line.fdwLine & MIXERLINE_LINEF_DISCONNECTED) == 0;
}

bool IsMicrophone(const MIXERLINEW& line) {
  return line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
}

bool IsBoost(DWORD type, BoostKinds kinds) {
  if (type == MIXERCONTROL_CONTROLTYPE_BOOLEAN) return kinds == BoostKinds::kAnySwitch;
  return kinds != BoostKinds::kNone &&
         (type == MIXERCONTROL_CONTROLTYPE_ONOFF || type == MIXERCONTROL_CONTROLTYPE_LOUDNESS);
}

class LineSearch {
 public:
  LineSearch(const Tracer& trace, UINT mixerId)
      : _trace(trace), _mixer(trace, mixerId), _mixerId(mixerId) {}

  [[nodiscard]] std::optional<LineControls> Find(Direction direction) {
    const std::optional<MIXERCAPSW> caps = _mixer.ReadMixerCaps();
    if (!caps) return std::nullopt;
    _trace.DebugInfo("[mixerID=%u] %s: ", _mixerId, FieldAsUtf8(caps->szPname).c_str());

    const auto examine = Pick(direction, &LineSearch::ExamineSpeaker, &LineSearch::ExamineWaveIn);
    for (DWORD destination = 0; destination < caps->cDestinations; ++destination) {
      const std::optional<MIXERLINEW> line = _mixer.ReadDestinationLine(destination);
      if (line && line->cConnections > 0 && IsLive(*line) && (this->*examine)(*line)) break;
    }
    if (!_found) {
      _trace.DebugInfo("unable to find a valid %s destination line",
                       Pick(direction, "speaker", "microphone"));
      return std::nullopt;
    }
    return _controls;
  }

 private:
  // Each Examine returns true when the search is over.
  bool ExamineSpeaker(const MIXERLINEW& line) {
    _found = line.cControls > 0 && (line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS ||
                                    line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_HEADPHONES);
    if (_found) {
      TraceFound("valid speaker/headphone (", line.szName, line.dwLineID);
      Take(_mixer.ReadLineControls(line), BoostKinds::kNone);
    }
    return _found;
  }

  bool ExamineWaveIn(const MIXERLINEW& line) {
    if (line.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) return false;
    TraceFound("valid Wave In destination (", line.szName, line.dwLineID);
    _found = true;

    const std::vector<MIXERCONTROLW> controls = _mixer.ReadLineControls(line);
    if (controls.size() == 1 && controls.front().dwControlType == MIXERCONTROL_CONTROLTYPE_MUX) {
      return TakeSelectedSource(line, controls.front());
    }
    if (line.cControls == 0) {
      TakeMicrophoneSources(line);
    } else {
      TakeMasterControls(line, controls);
    }
    return true;
  }

  void TakeMicrophoneSources(const MIXERLINEW& destination) {
    _trace.DebugInfo("this destination has no controls => must control source");
    for (DWORD index = 0; index < destination.cConnections; ++index) {
      const std::optional<MIXERLINEW> source =
          _mixer.ReadSourceLine(destination.dwDestination, index);
      if (source && IsMicrophone(*source)) {
        TraceFound("microphone source ( ", source->szName, source->dwLineID);
        Take(_mixer.ReadLineControls(*source), BoostKinds::kOnOffOrLoudness);
      }
    }
  }

  // With several sources, the master controls would act on more than the microphone.
  void TakeMasterControls(const MIXERLINEW& destination, std::span<const MIXERCONTROLW> controls) {
    if (destination.cConnections > 1) {
      _trace.Error("failed to locate valid microphone controls for this mixer");
      return;
    }
    const std::optional<MIXERLINEW> source = _mixer.ReadSourceLine(destination.dwDestination, 0);
    if (source && !IsMicrophone(*source)) {
      TraceNotMicrophone(*source, "connected");
    } else if (source && source->cControls > 0) {
      _trace.DebugInfo("microphone source controls will not be controlled");
    } else if (source) {
      _trace.DebugInfo("microphone source has no controls => use master controls instead");
    }
    Take(controls, BoostKinds::kAnySwitch);
  }

  bool TakeSelectedSource(const MIXERLINEW& destination, const MIXERCONTROLW& mux) {
    const std::optional<DWORD> selection = _mixer.ReadMuxSelection(mux);
    if (!selection) {
      _trace.Error("failed to detect which source to control");
      return false;
    }
    const std::optional<MIXERLINEW> source =
        _mixer.ReadSourceLine(destination.dwDestination, *selection);
    if (!source || source->cControls == 0 || !IsLive(*source)) return false;

    if (!IsMicrophone(*source)) TraceNotMicrophone(*source, "selected");
    _trace.DebugInfo("MUX selection is %u [0,%u]", static_cast<unsigned>(*selection),
                     static_cast<unsigned>(mux.cMultipleItems - 1));
    Take(_mixer.ReadLineControls(*source), BoostKinds::kOnOffOrLoudness);
    return true;
  }

  void Take(std::span<const MIXERCONTROLW> controls, BoostKinds boostKinds) {
    for (const MIXERCONTROLW& control : controls) {
      const auto take = [&](std::optional<DWORD>& slot, const char* what) {
        slot = DWORD{control.dwControlID};
        TraceFound(what, control.szName, control.dwControlID);
      };
      if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
        take(_controls.volume, "volume control (");
      } else if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
        take(_controls.mute, "mute control (");
      } else if (IsBoost(control.dwControlType, boostKinds)) {
        take(_controls.boost, "on/off control (");
      }
    }
  }

  void TraceFound(const char* what, std::span<const WCHAR> name, DWORD id) const {
    _trace.DebugInfo("found %sname: %s, ID: %u)", what, FieldAsUtf8(name).c_str(),
                     static_cast<unsigned>(id));
  }

  void TraceNotMicrophone(const MIXERLINEW& source, const char* role) const {
    TraceComponentType(_trace, source.dwComponentType);
    _trace.Warning("the %s (to be controlled) source is not a microphone type", role);
  }

  const Tracer& _trace;
  const MixerAccess _mixer;
  const UINT _mixerId;
  bool _found = false;
  LineControls _controls;
};

}  // namespace

std::optional<LineControls> FindLine(const Tracer& trace, UINT mixerId, Direction direction) {
  return LineSearch(trace, mixerId).Find(direction);
}

}  // namespace kavrel
