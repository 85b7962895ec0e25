// Core Audio: finding endpoints.
#pragma once

#include <objbase.h>

// Leads from an enumerator to a device, either the default one for a flow and role or one picked
// by index from a collection. Activate on that device then makes the interface that is asked for
// by type. Every interface handed out on the way has to be released by its receiver.
enum EDataFlow { eRender, eCapture };
enum ERole { eConsole = 0, eCommunications = 2 };

inline constexpr DWORD DEVICE_STATE_ACTIVE = 1;
inline constexpr DWORD DEVICE_STATE_DISABLED = 2;
inline constexpr DWORD DEVICE_STATE_NOTPRESENT = 4;
inline constexpr DWORD DEVICE_STATE_UNPLUGGED = 8;
// All four state bits together: 1 | 2 | 4 | 8 = 15.
inline constexpr DWORD DEVICE_STATEMASK_ALL = 15;

struct IMMDevice : IUnknown {
  virtual HRESULT Activate(REFIID type, DWORD context, PROPVARIANT* parameters, void** object) = 0;
  virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
  virtual HRESULT GetId(LPWSTR* id) = 0;
  virtual HRESULT GetState(DWORD* state) = 0;
};

struct IMMDeviceCollection : IUnknown {
  virtual HRESULT GetCount(UINT* count) = 0;
  virtual HRESULT Item(UINT index, IMMDevice** device) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
  virtual HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD states,
                                     IMMDeviceCollection** devices) = 0;
  virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
};

// Empty because only its type counts: it names the class to CoCreateInstance through __uuidof.
struct MMDeviceEnumerator {};
