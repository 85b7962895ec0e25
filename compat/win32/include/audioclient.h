// Core Audio: streams, in shared mode only.
#pragma once

#include <mmeapi.h>
#include <objbase.h>

/// In units of 100 ns.
using REFERENCE_TIME = LONGLONG;

enum AUDCLNT_SHAREMODE { AUDCLNT_SHAREMODE_SHARED };
inline constexpr DWORD AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x40000;
inline constexpr DWORD AUDCLNT_STREAMFLAGS_NOPERSIST = 0x80000;
enum : DWORD { AUDCLNT_BUFFERFLAGS_SILENT = 2 };

// ORs the code into the low bits of 0x88890000, whose top bit is set, so the result is negative
// and FAILED holds for it. The argument is decimal: AudioClientError(20) is 0x88890014, not
// 0x88890020.
constexpr HRESULT AudioClientError(DWORD code) { return static_cast<HRESULT>(0x88890000 | code); }
inline constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = AudioClientError(1);
inline constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = AudioClientError(2);
inline constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = AudioClientError(4);
inline constexpr HRESULT AUDCLNT_E_NOT_STOPPED = AudioClientError(5);
inline constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = AudioClientError(6);
inline constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = AudioClientError(7);
inline constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = AudioClientError(8);
inline constexpr HRESULT AUDCLNT_E_DEVICE_IN_USE = AudioClientError(10);
inline constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_SET = AudioClientError(20);
// A success code, since its top bit is clear, so SUCCEEDED also accepts it. A capture loop must
// compare against this value to learn that no packet was waiting.
inline constexpr HRESULT AUDCLNT_S_BUFFER_EMPTY = 0x08890001;

// Initialize must succeed before the calls that need a stream, such as GetBufferSize, GetService
// and Start. With AUDCLNT_STREAMFLAGS_EVENTCALLBACK, SetEventHandle must come before Start. Reset
// needs a stopped stream. The format from GetMixFormat belongs to the caller, who frees it with
// CoTaskMemFree.
struct IAudioClient : IUnknown {
  virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
  virtual HRESULT IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                    WAVEFORMATEX** closest) = 0;
  virtual HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME bufferDuration,
                             REFERENCE_TIME period, const WAVEFORMATEX* format,
                             const GUID* session) = 0;
  virtual HRESULT SetEventHandle(HANDLE event) = 0;
  virtual HRESULT GetService(REFIID type, void** service) = 0;
  virtual HRESULT GetBufferSize(UINT32* frames) = 0;
  virtual HRESULT GetStreamLatency(REFERENCE_TIME* latency) = 0;
  virtual HRESULT GetDevicePeriod(REFERENCE_TIME* period, REFERENCE_TIME* minimum) = 0;
  virtual HRESULT GetCurrentPadding(UINT32* frames) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Reset() = 0;
};

// Each successful GetBuffer must be followed by ReleaseBuffer before the next one. The frames
// asked for must fit in the free space, which is the buffer size less the current padding: 1920 -
// 480 leaves 1440.
struct IAudioRenderClient : IUnknown {
  virtual HRESULT GetBuffer(UINT32 frames, BYTE** data) = 0;
  virtual HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
};

struct IAudioCaptureClient : IUnknown {
  virtual HRESULT GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                            UINT64* captureTime) = 0;
  virtual HRESULT ReleaseBuffer(UINT32 frames) = 0;
};

// A position means seconds only after division by the frequency, whose unit is the device's choice
// and need not be frames.
struct IAudioClock : IUnknown {
  virtual HRESULT GetFrequency(UINT64* unitsPerSecond) = 0;
  virtual HRESULT GetPosition(UINT64* position, UINT64* time) = 0;
};

struct ISimpleAudioVolume : IUnknown {
  virtual HRESULT SetMasterVolume(float level, const GUID* context) = 0;
  virtual HRESULT GetMasterVolume(float* level) = 0;
};
