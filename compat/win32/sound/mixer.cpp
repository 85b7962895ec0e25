// The mixers of the card.
#include <algorithm>

#include "kernel/faults.h"
#include "kernel/objects.h"
#include "sound/card.h"

namespace win32 {
namespace {

// Goes into the Metrics of every description, whatever the control's type. It limits nothing,
// since values are checked against the control's own maximum.
constexpr DWORD kVolumeSteps = 192;
// A line's ID holds its destination's index, and above that its source index plus one.
constexpr int kSourceShift = 16;

// Carries no state, not even which mixer was opened. Being a type of its own lets mixerClose look
// for mixer handles alone.
struct OpenMixer : KernelObject {};

// Runs `body` on one mixer with the card locked, so the reference it gets must not be kept after
// it returns. The fault check comes first and hides even a bad ID. IDs are indexes into the card's
// mixers, so with two mixers 0 and 1 are accepted and 2 gives MMSYSERR_BADDEVICEID.
template <typename Body>
MMRESULT OnMixer(std::string_view call, UINT_PTR id, Body body) {
  if (MustFail(call)) return MMSYSERR_ERROR;
  const std::lock_guard lock(TheCard().mutex);
  auto& mixers = TheCard().setup.mixers;
  return id < mixers.size() ? body(mixers[id]) : MMSYSERR_BADDEVICEID;
}

// The value itself is taken as the mixer's index, with no handle lookup.
UINT_PTR IdOf(HMIXEROBJ mixer) { return reinterpret_cast<UINT_PTR>(mixer); }

// Splits an ID into its halves. 0x00020001 means destination 1 and source 2, which is
// `sources[1]`, while 0x00000001 is destination 1 itself.
const MixerLine* FindLine(const Mixer& mixer, DWORD id) {
  const DWORD destination = id & ((1 << kSourceShift) - 1);
  const DWORD source = id >> kSourceShift;
  // The source number counts from one here, so a value equal to the number of sources is still in
  // range.
  if (destination >= mixer.size() || source > mixer[destination].sources.size()) return nullptr;
  return source == 0 ? &mixer[destination] : &mixer[destination].sources[source - 1];
}

/// The first control with that ID on `line` or its sources.
MixerControl* FindControl(MixerLine& line, DWORD id) {
  const auto own = std::ranges::find(line.controls, id, &MixerControl::id);
  if (own != line.controls.end()) return &*own;
  // Sources are searched depth first, and only after the line's own controls, so a duplicate ID
  // resolves to the control nearest the destination on that path.
  for (MixerLine& source : line.sources) {
    if (MixerControl* control = FindControl(source, id)) return control;
  }
  return nullptr;
}

// Looks through the destinations in order and stops at the first match, so an ID has to be unique
// in the whole mixer to be reachable. The body also gets the destination, because a control found
// on a source doesn't tell which way the sound flows.
template <typename Body>
MMRESULT OnControl(Mixer& mixer, DWORD id, Body body) {
  for (MixerLine& destination : mixer) {
    if (MixerControl* control = FindControl(destination, id)) return body(*control, destination);
  }
  return MIXERR_INVALCONTROL;
}

// Only a multiplexer counts its values as items. A control of another type reports 0 items even
// though it stores a value.
DWORD ItemCount(const MixerControl& control) {
  return control.type == MIXERCONTROL_CONTROLTYPE_MUX ? static_cast<DWORD>(control.values.size())
                                                      : 0;
}

MIXERCONTROLW Describe(const MixerControl& control) {
  // UNIFORM announces one value for all channels, which is why Fits insists on a single channel. A
  // multiplexer with three values gets 3 items and the MULTIPLE flag as well.
  MIXERCONTROLW description = {.dwControlID = control.id,
                               .dwControlType = control.type,
                               .fdwControl = MIXERCONTROL_CONTROLF_UNIFORM,
                               .cMultipleItems = ItemCount(control),
                               .Bounds = {0, control.maximum},
                               .Metrics = {kVolumeSteps}};
  if (ItemCount(control) > 0) description.fdwControl |= MIXERCONTROL_CONTROLF_MULTIPLE;
  CopyName(description.szName, L"Control " + std::to_wstring(control.id));
  return description;
}

// Must pass before paDetails is read or written, as the copies take their length from the control
// and not from the caller. A multiplexer with three values needs one channel, three items and
// details of one DWORD each.
bool Fits(const MIXERCONTROLDETAILS& details, const MixerControl& control) {
  return details.cbStruct == sizeof(details) && details.cChannels == 1 &&
         details.cMultipleItems == ItemCount(control) && details.cbDetails == sizeof(DWORD);
}

// Carries a control's first value over to the endpoints of that direction which belong to this
// mixer; several may share it. For a mute, nonzero means muted. Any other type is scaled to its
// maximum, so 16384 of 65536 becomes a volume of 0.25.
void ApplyToEndpoints(const MixerControl& control, UINT_PTR mixer, Flow flow) {
  for (SoundEndpoint& endpoint : TheCard().Endpoints(flow)) {
    if (endpoint.mixer != mixer) continue;
    if (control.type == MIXERCONTROL_CONTROLTYPE_MUTE) {
      endpoint.muted = control.values[0] != 0;
    } else {
      endpoint.volume = static_cast<float>(control.values[0]) / static_cast<float>(control.maximum);
    }
  }
}

}  // namespace
}  // namespace win32

using namespace win32;

UINT mixerGetNumDevs() {
  const std::lock_guard lock(TheCard().mutex);
  return static_cast<UINT>(TheCard().setup.mixers.size());
}

MMRESULT mixerGetDevCapsW(UINT_PTR mixer, MIXERCAPSW* caps, UINT) {
  return OnMixer(__func__, mixer, [&](const Mixer& lines) {
    *caps = {};
    CopyName(caps->szPname, L"Simulated mixer");
    caps->cDestinations = static_cast<DWORD>(lines.size());
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerOpen(HMIXER* handle, UINT mixer, DWORD_PTR, DWORD_PTR, DWORD) {
  return OnMixer(__func__, mixer, [&](const Mixer&) {
    *handle = static_cast<HMIXER>(OpenHandle(std::make_shared<OpenMixer>()));
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerClose(HMIXER handle) {
  // The type is checked first, so a handle to another kind of object is refused and stays open.
  return FindObject<OpenMixer>(handle) && CloseHandle(handle) ? MMSYSERR_NOERROR
                                                              : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetLineInfoW(HMIXEROBJ mixer, MIXERLINEW* info, DWORD flags) {
  return OnMixer(__func__, IdOf(mixer), [&](const Mixer& lines) {
    if (info->cbStruct != sizeof(*info)) return MMSYSERR_INVALPARAM;
    const bool isSource = flags == MIXER_GETLINEINFOF_SOURCE;
    info->dwLineID = info->dwDestination | (isSource ? (info->dwSource + 1) << kSourceShift : 0);
    const MixerLine* line = FindLine(lines, info->dwLineID);
    if (!line) return MIXERR_INVALLINE;

    info->fdwLine = MIXERLINE_LINEF_ACTIVE | (isSource ? MIXERLINE_LINEF_SOURCE : 0) |
                    (line->disconnected ? MIXERLINE_LINEF_DISCONNECTED : 0);
    info->dwComponentType = line->type;
    info->cChannels = 2;
    info->cConnections = static_cast<DWORD>(line->sources.size());
    info->cControls = static_cast<DWORD>(line->controls.size());
    CopyName(info->szName, L"Line " + std::to_wstring(info->dwLineID));
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerGetLineControlsW(HMIXEROBJ mixer, MIXERLINECONTROLSW* query, DWORD flags) {
  return OnMixer(__func__, IdOf(mixer), [&](Mixer& lines) {
    // By ID, the line ID and the control count in the query are ignored and a single description
    // is written. Any other flag value asks for all controls of the line.
    if (flags == MIXER_GETLINECONTROLSF_ONEBYID) {
      return OnControl(lines, query->dwControlID,
                       [&](const MixerControl& control, const MixerLine&) {
                         *query->pamxctrl = Describe(control);
                         return MMSYSERR_NOERROR;
                       });
    }
    const MixerLine* line = FindLine(lines, query->dwLineID);
    if (!line) return MIXERR_INVALLINE;
    // One description is written for each control, so the caller's array must have exactly the
    // size that mixerGetLineInfoW gave in cControls.
    if (query->cControls != line->controls.size()) return MMSYSERR_INVALPARAM;
    std::ranges::transform(line->controls, query->pamxctrl, Describe);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerGetControlDetailsW(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD) {
  return OnMixer(__func__, IdOf(mixer), [&](Mixer& lines) {
    return OnControl(lines, details->dwControlID,
                     [&](const MixerControl& control, const MixerLine&) {
                       if (!Fits(*details, control)) return MMSYSERR_INVALPARAM;
                       std::ranges::copy(control.values, static_cast<DWORD*>(details->paDetails));
                       return MMSYSERR_NOERROR;
                     });
  });
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD) {
  return OnMixer(__func__, IdOf(mixer), [&](Mixer& lines) {
    return OnControl(
        lines, details->dwControlID, [&](MixerControl& control, const MixerLine& destination) {
          const auto* values = static_cast<const DWORD*>(details->paDetails);
          // The order matters: values[0] is read only after Fits has accepted the layout.
          if (!Fits(*details, control) || values[0] > control.maximum) return MMSYSERR_INVALPARAM;
          // The values are stored even for a control that isn't wired, so reading them back gives
          // what was set though no endpoint changes.
          std::copy_n(values, control.values.size(), control.values.begin());
          const bool records = destination.type == MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
          if (control.wired)
            ApplyToEndpoints(control, IdOf(mixer), records ? Flow::kCapture : Flow::kRender);
          return MMSYSERR_NOERROR;
        });
  });
}
