// Core Audio: the audio sessions of a process.
#pragma once

#include <audioclient.h>

struct IAudioSessionManager : IUnknown {
  virtual HRESULT GetSimpleAudioVolume(const GUID* session, DWORD flags,
                                       ISimpleAudioVolume** volume) = 0;
};
