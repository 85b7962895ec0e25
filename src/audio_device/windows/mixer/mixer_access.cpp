#include "audio_device/windows/mixer/mixer_access.h"

#include <algorithm>

namespace kavrel {
namespace {

// Signed, unsigned and boolean values are all one 32-bit word.
MIXERCONTROLDETAILS Details(DWORD controlId, DWORD items, DWORD* values) {
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof(details);
  details.dwControlID = controlId;
  details.cChannels = 1;
  details.cMultipleItems = items;
  details.cbDetails = sizeof(*values);
  details.paDetails = values;
  return details;
}

MIXERLINECONTROLSW ControlQuery(MIXERCONTROLW* controls, DWORD count) {
  MIXERLINECONTROLSW query{};
  query.cbStruct = sizeof(query);
  query.cControls = count;
  query.cbmxctrl = sizeof(*controls);
  query.pamxctrl = controls;
  return query;
}

}  // namespace

HMIXEROBJ MixerAccess::Object() const { return reinterpret_cast<HMIXEROBJ>(UINT_PTR{_mixerId}); }

bool MixerAccess::Check(MMRESULT result, const char* failure) const {
  if (result != MMSYSERR_NOERROR) _trace.Warning("%s (err=%u)", failure, result);
  return result == MMSYSERR_NOERROR;
}

std::optional<MIXERCAPSW> MixerAccess::ReadMixerCaps() const {
  MIXERCAPSW caps{};
  if (!Check(mixerGetDevCapsW(_mixerId, &caps, sizeof(caps)), "mixerGetDevCaps() failed")) {
    return std::nullopt;
  }
  if (caps.cDestinations == 0) {
    _trace.Error("invalid number of mixer destinations");
    return std::nullopt;
  }
  return caps;
}

std::optional<MIXERLINEW> MixerAccess::ReadDestinationLine(DWORD destination) const {
  return ReadLine({.dwDestination = destination}, MIXER_GETLINEINFOF_DESTINATION,
                  "mixerGetLineInfo(MIXER_GETLINEINFOF_DESTINATION) failed");
}

std::optional<MIXERLINEW> MixerAccess::ReadSourceLine(DWORD destination, DWORD source) const {
  return ReadLine({.dwDestination = destination, .dwSource = source}, MIXER_GETLINEINFOF_SOURCE,
                  "mixerGetLineInfo(MIXER_GETLINEINFOF_SOURCE) failed");
}

std::optional<MIXERLINEW> MixerAccess::ReadLine(MIXERLINEW line, DWORD query,
                                                const char* failure) const {
  line.cbStruct = sizeof(line);
  if (!Check(mixerGetLineInfoW(Object(), &line, MIXER_OBJECTF_MIXER | query), failure)) {
    return std::nullopt;
  }
  return line;
}

std::vector<MIXERCONTROLW> MixerAccess::ReadLineControls(const MIXERLINEW& line) const {
  if (line.cControls == 0) return {};
  std::vector<MIXERCONTROLW> controls(line.cControls);
  MIXERLINECONTROLSW query = ControlQuery(controls.data(), line.cControls);
  query.dwLineID = line.dwLineID;
  if (!Check(
          mixerGetLineControlsW(Object(), &query, MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ALL),
          "mixerGetLineControls(MIXER_GETLINECONTROLSF_ALL) failed ")) {
    return {};
  }
  return controls;
}

std::optional<MIXERCONTROLW> MixerAccess::ReadControlById(DWORD controlId) const {
  MIXERCONTROLW control{};
  MIXERLINECONTROLSW query = ControlQuery(&control, 1);
  query.dwControlID = controlId;
  if (!Check(mixerGetLineControlsW(Object(), &query,
                                   MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYID),
             "mixerGetLineControls(MIXER_GETLINECONTROLSF_ONEBYID) failed")) {
    return std::nullopt;
  }
  return control;
}

std::vector<DWORD> MixerAccess::ReadValues(DWORD controlId, DWORD items) const {
  std::vector<DWORD> values(std::max<DWORD>(items, 1));
  MIXERCONTROLDETAILS details = Details(controlId, items, values.data());
  if (!Check(mixerGetControlDetailsW(Object(), &details,
                                     MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_VALUE),
             "mixerGetControlDetails(MIXER_GETCONTROLDETAILSF_VALUE) failed")) {
    return {};
  }
  return values;
}

std::optional<uint32_t> MixerAccess::ReadUnsignedValue(DWORD controlId) const {
  const std::vector<DWORD> values = ReadValues(controlId, 0);
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::optional<bool> MixerAccess::ReadBooleanValue(DWORD controlId) const {
  const std::optional<uint32_t> value = ReadUnsignedValue(controlId);
  if (!value) return std::nullopt;
  return *value != 0;
}

std::optional<DWORD> MixerAccess::ReadMuxSelection(const MIXERCONTROLW& mux) const {
  const std::vector<DWORD> items = ReadValues(mux.dwControlID, mux.cMultipleItems);
  if (items.empty()) return std::nullopt;
  // Drivers list the items in the reverse order of the source lines.
  const auto selected =
      std::ranges::find_if(items, [](DWORD item) { return static_cast<LONG>(item) > 0; });
  return selected == items.end() ? 0 : static_cast<DWORD>(items.end() - selected - 1);
}

bool MixerAccess::SetUnsignedControlValue(DWORD controlId, uint32_t value) const {
  _trace.Stream("AudioMixerManager::SetUnsignedControlValue(mixId=%u, dwControlID=%d, dwValue=%u)",
                _mixerId, static_cast<int>(controlId), value);
  return WriteValue(controlId, value);
}

bool MixerAccess::SetBooleanControlValue(DWORD controlId, bool value) const {
  _trace.DebugInfo("AudioMixerManager::SetBooleanControlValue(mixId=%u, dwControlID=%d, value=%d)",
                   _mixerId, static_cast<int>(controlId), value);
  return WriteValue(controlId, value ? 1 : 0);
}

bool MixerAccess::WriteValue(DWORD controlId, DWORD value) const {
  MIXERCONTROLDETAILS details = Details(controlId, 0, &value);
  return Check(mixerSetControlDetails(Object(), &details,
                                      MIXER_OBJECTF_MIXER | MIXER_SETCONTROLDETAILSF_VALUE),
               "mixerSetControlDetails(MIXER_GETCONTROLDETAILSF_VALUE) failed");
}

}  // namespace kavrel
