// The calls on one Windows mixer. A mixer has destination lines (speakers, wave-in), each fed by
// source lines (microphone, CD), and any line may have controls.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/trace.h"

namespace kavrel {

/// Addresses the mixer by its ID, so it need not be open. Every failure is traced here and gives
/// nothing or false.
class MixerAccess {
 public:
  MixerAccess(const Tracer& trace, UINT mixerId) : _trace(trace), _mixerId(mixerId) {}

  [[nodiscard]] std::optional<MIXERCAPSW> ReadMixerCaps() const;
  [[nodiscard]] std::optional<MIXERLINEW> ReadDestinationLine(DWORD destination) const;
  [[nodiscard]] std::optional<MIXERLINEW> ReadSourceLine(DWORD destination, DWORD source) const;
  std::vector<MIXERCONTROLW> ReadLineControls(const MIXERLINEW& line) const;
  [[nodiscard]] std::optional<MIXERCONTROLW> ReadControlById(DWORD controlId) const;

  /// One value for each of a list control's `items`, or with 0 the one value of a plain control.
  std::vector<DWORD> ReadValues(DWORD controlId, DWORD items) const;
  [[nodiscard]] std::optional<uint32_t> ReadUnsignedValue(DWORD controlId) const;
  [[nodiscard]] std::optional<bool> ReadBooleanValue(DWORD controlId) const;
  /// The index of the source line that a MUX has selected; 0 if it has none.
  [[nodiscard]] std::optional<DWORD> ReadMuxSelection(const MIXERCONTROLW& mux) const;

  /// These set all channels alike.
  [[nodiscard]] bool SetUnsignedControlValue(DWORD controlId, uint32_t value) const;
  [[nodiscard]] bool SetBooleanControlValue(DWORD controlId, bool value) const;

 private:
  HMIXEROBJ Object() const;
  bool Check(MMRESULT result, const char* failure) const;
  [[nodiscard]] std::optional<MIXERLINEW> ReadLine(MIXERLINEW line, DWORD query,
                                                   const char* failure) const;
  [[nodiscard]] bool WriteValue(DWORD controlId, DWORD value) const;

  const Tracer& _trace;
  const UINT _mixerId;
};

}  // namespace kavrel
