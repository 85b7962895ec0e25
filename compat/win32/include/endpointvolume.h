// Core Audio: the volume of an endpoint.
#pragma once

#include <objbase.h>

// Reads and sets an endpoint's volume and mute, and tells which of these the hardware does itself.
// The support constants are bits of the one mask that QueryHardwareSupport fills, so volume and
// mute without a meter give 1 | 2 = 3.
inline constexpr DWORD ENDPOINT_HARDWARE_SUPPORT_VOLUME = 1;
inline constexpr DWORD ENDPOINT_HARDWARE_SUPPORT_MUTE = 2;
inline constexpr DWORD ENDPOINT_HARDWARE_SUPPORT_METER = 4;

struct IAudioEndpointVolume : IUnknown {
  virtual HRESULT SetMasterVolumeLevelScalar(float level, const GUID* context) = 0;
  virtual HRESULT GetMasterVolumeLevelScalar(float* level) = 0;
  virtual HRESULT SetMute(BOOL mute, const GUID* context) = 0;
  virtual HRESULT GetMute(BOOL* mute) = 0;
  virtual HRESULT QueryHardwareSupport(DWORD* support) = 0;
  virtual HRESULT GetChannelCount(UINT* channels) = 0;
  virtual HRESULT GetVolumeRange(float* minDb, float* maxDb, float* stepDb) = 0;
  virtual HRESULT GetVolumeStepInfo(UINT* step, UINT* steps) = 0;
};
