#include "audio_device/windows/mixer/mixer_listing.h"

#include <algorithm>
#include <span>
#include <string>

#include "audio_device/windows/device_text.h"

namespace kavrel {
namespace {

constexpr size_t kRuleWidth = 63;
constexpr DWORD kMaxListedItems = 20;
constexpr char kDashedRule[] = "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - ";
constexpr char kInvalid[] = "INVALID";

// These four are numbered consecutively.
constexpr const char* kDestinationTypes[] = {"DST_UNDEFINED", "DST_DIGITAL",  "DST_LINE",
                                             "DST_MONITOR",   "DST_SPEAKERS", "DST_HEADPHONES",
                                             "DST_TELEPHONE", "DST_WAVEIN",   "DST_VOICEIN"};
constexpr const char* kSourceTypes[] = {"SRC_UNDEFINED",  "SRC_DIGITAL",     "SRC_LINE",
                                        "SRC_MICROPHONE", "SRC_SYNTHESIZER", "SRC_COMPACTDISC",
                                        "SRC_TELEPHONE",  "SRC_PCSPEAKER",   "SRC_WAVEOUT",
                                        "SRC_AUXILIARY",  "SRC_ANALOG"};
constexpr const char* kTargetTypes[] = {"UNDEFINED", "WAVEOUT", "WAVEIN", "MIDIOUT", "MIDIIN"};
constexpr const char* kControlClasses[] = {"CT_CLASS_CUSTOM", "CT_CLASS_METER",  "CT_CLASS_SWITCH",
                                           "CT_CLASS_NUMBER", "CT_CLASS_SLIDER", "CT_CLASS_FADER",
                                           "CT_CLASS_TIME",   "CT_CLASS_LIST"};

struct NamedValue {
  DWORD value;
  const char* name;
};

constexpr NamedValue kControlTypes[] = {
    {MIXERCONTROL_CONTROLTYPE_CUSTOM, "CONTROLTYPE_CUSTOM"},
    {MIXERCONTROL_CONTROLTYPE_BOOLEANMETER, "CONTROLTYPE_BOOLEANMETER"},
    {MIXERCONTROL_CONTROLTYPE_SIGNEDMETER, "CONTROLTYPE_SIGNEDMETER"},
    {MIXERCONTROL_CONTROLTYPE_PEAKMETER, "CONTROLTYPE_PEAKMETER"},
    {MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER, "CONTROLTYPE_UNSIGNEDMETER"},
    {MIXERCONTROL_CONTROLTYPE_BOOLEAN, "CONTROLTYPE_BOOLEAN"},
    {MIXERCONTROL_CONTROLTYPE_ONOFF, "CONTROLTYPE_ONOFF"},
    {MIXERCONTROL_CONTROLTYPE_MUTE, "CONTROLTYPE_MUTE"},
    {MIXERCONTROL_CONTROLTYPE_MONO, "CONTROLTYPE_MONO"},
    {MIXERCONTROL_CONTROLTYPE_LOUDNESS, "CONTROLTYPE_LOUDNESS"},
    {MIXERCONTROL_CONTROLTYPE_STEREOENH, "CONTROLTYPE_STEREOENH"},
    {MIXERCONTROL_CONTROLTYPE_BASS_BOOST, "CONTROLTYPE_BASS_BOOST"},
    {MIXERCONTROL_CONTROLTYPE_BUTTON, "CONTROLTYPE_BUTTON"},
    {MIXERCONTROL_CONTROLTYPE_DECIBELS, "CONTROLTYPE_DECIBELS"},
    {MIXERCONTROL_CONTROLTYPE_SIGNED, "CONTROLTYPE_SIGNED"},
    {MIXERCONTROL_CONTROLTYPE_UNSIGNED, "CONTROLTYPE_UNSIGNED"},
    {MIXERCONTROL_CONTROLTYPE_PERCENT, "CONTROLTYPE_PERCENT"},
    {MIXERCONTROL_CONTROLTYPE_SLIDER, "CONTROLTYPE_SLIDER"},
    {MIXERCONTROL_CONTROLTYPE_PAN, "CONTROLTYPE_PAN"},
    {MIXERCONTROL_CONTROLTYPE_QSOUNDPAN, "CONTROLTYPE_QSOUNDPAN"},
    {MIXERCONTROL_CONTROLTYPE_FADER, "CONTROLTYPE_FADER"},
    {MIXERCONTROL_CONTROLTYPE_VOLUME, "CONTROLTYPE_VOLUME"},
    {MIXERCONTROL_CONTROLTYPE_BASS, "CONTROLTYPE_BASS"},
    {MIXERCONTROL_CONTROLTYPE_TREBLE, "CONTROLTYPE_TREBLE"},
    {MIXERCONTROL_CONTROLTYPE_EQUALIZER, "CONTROLTYPE_EQUALIZER"},
    {MIXERCONTROL_CONTROLTYPE_MICROTIME, "CONTROLTYPE_MICROTIME"},
    {MIXERCONTROL_CONTROLTYPE_MILLITIME, "CONTROLTYPE_MILLITIME"},
    {MIXERCONTROL_CONTROLTYPE_SINGLESELECT, "CONTROLTYPE_SINGLESELECT"},
    {MIXERCONTROL_CONTROLTYPE_MUX, "CONTROLTYPE_MUX"},
    {MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT, "CONTROLTYPE_MULTIPLESELECT"},
    {MIXERCONTROL_CONTROLTYPE_MIXER, "CONTROLTYPE_MIXER"},
};

constexpr NamedValue kControlFlags[] = {{MIXERCONTROL_CONTROLF_DISABLED, "CONTROLF_DISABLED"},
                                        {MIXERCONTROL_CONTROLF_MULTIPLE, "CONTROLF_MULTIPLE"},
                                        {MIXERCONTROL_CONTROLF_UNIFORM, "CONTROLF_UNIFORM"}};

constexpr NamedValue kLineStates[] = {
    {MIXERLINE_LINEF_ACTIVE, "ACTIVE DESTINATION"},
    {MIXERLINE_LINEF_DISCONNECTED, "DISCONNECTED"},
    {MIXERLINE_LINEF_SOURCE, "INACTIVE SOURCE"},
    {MIXERLINE_LINEF_SOURCE | MIXERLINE_LINEF_ACTIVE, "ACTIVE SOURCE"}};

const char* NameOf(std::span<const char* const> names, DWORD index) {
  return index < names.size() ? names[index] : kInvalid;
}

const char* NameOf(std::span<const NamedValue> names, DWORD value) {
  const auto entry = std::ranges::find(names, value, &NamedValue::value);
  return entry != names.end() ? entry->name : kInvalid;
}

std::string ControlFlagNames(DWORD flags) {
  std::string names;
  DWORD unnamed = flags;
  const auto append = [&](const char* name) {
    names.append(names.empty() ? "" : ")(").append(name);
  };
  for (const NamedValue& flag : kControlFlags) {
    if ((flags & flag.value) != 0) append(flag.name);
    unnamed &= ~flag.value;
  }
  if (names.empty() || unnamed != 0) append(kInvalid);
  return names;
}

class MixerListing {
 public:
  MixerListing(const Tracer& trace, UINT mixerId)
      : _trace(trace), _mixer(trace, mixerId), _mixerId(mixerId) {}

  void List() const {
    const std::optional<MIXERCAPSW> caps = _mixer.ReadMixerCaps();
    if (!caps) return;
    ListCapabilities(*caps);
    for (DWORD index = 0; index < caps->cDestinations; ++index) {
      const std::optional<MIXERLINEW> destination = _mixer.ReadDestinationLine(index);
      if (!destination) continue;
      ListDestination(*destination);
      for (DWORD connection = 0; connection < destination->cConnections; ++connection) {
        if (const auto source = _mixer.ReadSourceLine(index, connection)) ListSource(*source);
      }
    }
  }

 private:
  void Rule(char character) const {
    _trace.DebugInfo("%s", std::string(kRuleWidth, character).c_str());
  }
  void Heading(const char* title, DWORD id) const {
    _trace.DebugInfo("%s ID %u:", title, static_cast<unsigned>(id));
  }

  void ListCapabilities(const MIXERCAPSW& caps) const {
    Rule('=');
    Heading("Mixer", _mixerId);
    _trace.DebugInfo("manufacturer ID      : %u", static_cast<unsigned>(caps.wMid));
    _trace.DebugInfo("product ID           : %u", static_cast<unsigned>(caps.wPid));
    _trace.DebugInfo("version of driver    : %u", static_cast<unsigned>(caps.vDriverVersion));
    _trace.DebugInfo("product name         : %s", FieldAsUtf8(caps.szPname).c_str());
    _trace.DebugInfo("misc. support bits   : %u", static_cast<unsigned>(caps.fdwSupport));
    _trace.DebugInfo("count of destinations: %u (+)", static_cast<unsigned>(caps.cDestinations));
    Rule('=');
  }

  void ListDestination(const MIXERLINEW& line) const {
    Heading("> Destination Line", line.dwDestination);
    _trace.DebugInfo("%s", kDashedRule);
    _trace.DebugInfo("destination line index : %u", static_cast<unsigned>(line.dwDestination));
    ListIdentity(line);
    _trace.DebugInfo("count of channels      : %u", static_cast<unsigned>(line.cChannels));
    _trace.DebugInfo("# audio source lines   : %u (+)", static_cast<unsigned>(line.cConnections));
    _trace.DebugInfo("# controls             : %u (*)", static_cast<unsigned>(line.cControls));
    _trace.DebugInfo("short name             : %s", FieldAsUtf8(line.szShortName).c_str());
    ListNameAndTarget(line);
    _trace.DebugInfo("target device ID       : %u", static_cast<unsigned>(line.Target.dwDeviceID));
    _trace.DebugInfo("manufacturer ID        : %u", static_cast<unsigned>(line.Target.wMid));
    _trace.DebugInfo("product ID             : %u", static_cast<unsigned>(line.Target.wPid));
    _trace.DebugInfo("driver version         : %u",
                     static_cast<unsigned>(line.Target.vDriverVersion));
    _trace.DebugInfo("product name           : %s", FieldAsUtf8(line.Target.szPname).c_str());
    ListControls(line);
  }

  void ListSource(const MIXERLINEW& line) const {
    Heading(" >> Source Line", line.dwSource);
    _trace.DebugInfo("destination line index : %u", static_cast<unsigned>(line.dwDestination));
    _trace.DebugInfo("dwSource               : %u", static_cast<unsigned>(line.dwSource));
    ListIdentity(line);
    _trace.DebugInfo("# controls             : %u (*)", static_cast<unsigned>(line.cControls));
    ListNameAndTarget(line);
    ListControls(line);
  }

  void ListIdentity(const MIXERLINEW& line) const {
    _trace.DebugInfo("dwLineID               : %u (unique)", static_cast<unsigned>(line.dwLineID));
    _trace.DebugInfo("status & support flags : 0x%x (%s)", static_cast<unsigned>(line.fdwLine),
                     NameOf(kLineStates, line.fdwLine));
    TraceComponentType(_trace, line.dwComponentType);
  }

  void ListNameAndTarget(const MIXERLINEW& line) const {
    _trace.DebugInfo("full name              : %s", FieldAsUtf8(line.szName).c_str());
    _trace.DebugInfo("%s", kDashedRule);
    _trace.DebugInfo("media device type      : 0x%x (%s)",
                     static_cast<unsigned>(line.Target.dwType),
                     NameOf(kTargetTypes, line.Target.dwType));
  }

  void ListControls(const MIXERLINEW& line) const {
    Rule('-');
    for (DWORD index = 0; const MIXERCONTROLW& control : _mixer.ReadLineControls(line)) {
      Heading(" >> Control", index++);
      ListControl(control);
      Rule('.');
      ListValues(control);
      Rule('.');
    }
  }

  void ListControl(const MIXERCONTROLW& control) const {
    const DWORD type = control.dwControlType;
    _trace.DebugInfo("dwControlID            : %u (unique)",
                     static_cast<unsigned>(control.dwControlID));
    _trace.DebugInfo("class type             : 0x%x (%s)", static_cast<unsigned>(type),
                     NameOf(kControlClasses, type >> 28));
    _trace.DebugInfo("control type           : 0x%x (%s)", static_cast<unsigned>(type),
                     NameOf(kControlTypes, type));
    _trace.DebugInfo("control support flags  : 0x%x (%s)",
                     static_cast<unsigned>(control.fdwControl),
                     ControlFlagNames(control.fdwControl).c_str());
    _trace.DebugInfo("cMultipleItems         : %u", static_cast<unsigned>(control.cMultipleItems));
    _trace.DebugInfo("short name             : %s", FieldAsUtf8(control.szShortName).c_str());
    _trace.DebugInfo("full name              : %s", FieldAsUtf8(control.szName).c_str());

    const DWORD units = type & MIXERCONTROL_CT_UNITS_MASK;
    if (units == MIXERCONTROL_CT_UNITS_SIGNED) {
      _trace.DebugInfo("max signed value       : %d", static_cast<int>(control.Bounds.dwMaximum));
    } else if (units == MIXERCONTROL_CT_UNITS_UNSIGNED || units == MIXERCONTROL_CT_UNITS_BOOLEAN) {
      _trace.DebugInfo("max unsigned value     : %u",
                       static_cast<unsigned>(control.Bounds.dwMaximum));
    }
    if (type != MIXERCONTROL_CONTROLTYPE_CUSTOM) {
      _trace.DebugInfo("cSteps                 : %u",
                       static_cast<unsigned>(control.Metrics.cSteps));
    }
  }

  void ListValues(const MIXERCONTROLW& control) const {
    if (control.cMultipleItems > kMaxListedItems) {
      _trace.Warning("cMultipleItems > %d", static_cast<int>(kMaxListedItems));
      return;
    }
    const DWORD units = control.dwControlType & MIXERCONTROL_CT_UNITS_MASK;
    const bool isSigned = units == MIXERCONTROL_CT_UNITS_SIGNED;
    const bool isBoolean = units == MIXERCONTROL_CT_UNITS_BOOLEAN;
    if (!isSigned && !isBoolean && units != MIXERCONTROL_CT_UNITS_UNSIGNED) return;
    for (const DWORD value : _mixer.ReadValues(control.dwControlID, control.cMultipleItems)) {
      if (isSigned) {
        _trace.DebugInfo("signed value           : %d", static_cast<int>(value));
      } else {
        _trace.DebugInfo(isBoolean ? "boolean value          : %u" : "unsigned value         : %u",
                         static_cast<unsigned>(value));
      }
    }
  }

  const Tracer& _trace;
  const MixerAccess _mixer;
  const UINT _mixerId;
};

}  // namespace

void TraceMixer(const Tracer& trace, UINT mixerId) { MixerListing(trace, mixerId).List(); }

void TraceComponentType(const Tracer& trace, DWORD componentType) {
  constexpr DWORD kFirstSource = MIXERLINE_COMPONENTTYPE_SRC_FIRST;
  trace.DebugInfo("component type         : 0x%x (%s)", static_cast<unsigned>(componentType),
                  componentType < kFirstSource
                      ? NameOf(kDestinationTypes, componentType)
                      : NameOf(kSourceTypes, componentType - kFirstSource));
}

}  // namespace kavrel
