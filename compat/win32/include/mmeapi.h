// Waveform audio and the mixers. The engine reaches them through <mmsystem.h>.
#pragma once

#include <timeapi.h>

using HWAVEOUT = struct WaveOutTag*;
using HWAVEIN = struct WaveInTag*;
using HMIXER = struct MixerTag*;
using HMIXEROBJ = struct MixerObjectTag*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
inline constexpr UINT MAXERRORLENGTH = 256;
inline constexpr UINT MAXPNAMELEN = 32;

// Waveform audio. Only polling is supported, not callbacks.

inline constexpr WORD WAVE_FORMAT_PCM = 1;
// The sizes depend on each other: nBlockAlign is nChannels * wBitsPerSample / 8, and
// nAvgBytesPerSec is nSamplesPerSec * nBlockAlign. For 48000 Hz, 2 channels and 16 bits that gives
// 4 and 192000. cbSize counts extra bytes after the structure, and PCM has none.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

// These bits in dwFlags follow a buffer through its life: prepared, then in the queue, then done.
// Without callbacks, polling WHDR_DONE is how a caller learns that a buffer has come back.
inline constexpr DWORD WHDR_DONE = 1;
inline constexpr DWORD WHDR_PREPARED = 2;
inline constexpr DWORD WHDR_INQUEUE = 16;
// The header and its data must stay in place from the prepare call until the unprepare call, as
// the device uses them while they are queued. A recorded buffer may come back part full, so read
// dwBytesRecorded and not dwBufferLength.
struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD dwFlags;
};

inline constexpr UINT TIME_SAMPLES = 2;
// The caller sets wType to the unit it wants, and checks it after the call, since a driver may
// answer in another unit. The sample count has 32 bits and wraps: at 48000 Hz after 4294967296 /
// 48000 seconds, a little under 25 hours.
struct MMTIME {
  UINT wType;
  struct {
    DWORD sample;
  } u;
};

inline constexpr DWORD WAVE_FORMAT_48M16 = 0x4000;
inline constexpr DWORD WAVE_FORMAT_48S16 = 0x8000;
inline constexpr DWORD WAVECAPS_VOLUME = 4;
inline constexpr DWORD WAVECAPS_LRVOLUME = 8;
// The common start of the wave and mixer capability records. They derive from it, so these members
// come before their own.
struct ProductCaps {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
};
struct WAVEINCAPSW : ProductCaps {
  DWORD dwFormats;
  WORD wChannels;
};
struct WAVEOUTCAPSW : WAVEINCAPSW {
  DWORD dwSupport;
};

// As an unsigned value it widens to UINT_PTR without sign extension, so it stays 0xFFFFFFFF in the
// calls that take a device or a handle.
inline constexpr UINT WAVE_MAPPER = ~0U;
inline constexpr DWORD CALLBACK_NULL = 0;
// Makes an open call only test whether the format would be accepted; no device is opened and there
// is no handle to close.
inline constexpr DWORD WAVE_FORMAT_QUERY = 1;
inline constexpr DWORD WAVE_MAPPED_DEFAULT_COMMUNICATION_DEVICE = 16;

UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCapsW(UINT_PTR deviceOrHandle, WAVEOUTCAPSW* caps, UINT size);
MMRESULT waveOutGetErrorTextW(MMRESULT error, WCHAR* text, UINT size);
MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR data, DWORD_PTR size);
MMRESULT waveOutOpen(HWAVEOUT* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR user, DWORD flags);
// Fails with WAVERR_STILLPLAYING while buffers are queued, so call waveOutReset first and
// unprepare the headers.
MMRESULT waveOutClose(HWAVEOUT handle);
MMRESULT waveOutGetID(HWAVEOUT handle, UINT* device);
MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME* time, UINT size);
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT size);
// Stops playback, marks the queued buffers as done and sets the position back to zero. A caller
// that tracks the position must start again from there.
MMRESULT waveOutReset(HWAVEOUT handle);
// The low word is the left channel and the high word the right, each from 0 to 0xFFFF. 0x80008000
// is about half on both sides.
MMRESULT waveOutSetVolume(HWAVEOUT deviceOrHandle, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT deviceOrHandle, DWORD* volume);

UINT waveInGetNumDevs();
MMRESULT waveInGetDevCapsW(UINT_PTR deviceOrHandle, WAVEINCAPSW* caps, UINT size);
MMRESULT waveInGetErrorTextW(MMRESULT error, WCHAR* text, UINT size);
MMRESULT waveInMessage(HWAVEIN device, UINT message, DWORD_PTR data, DWORD_PTR size);
MMRESULT waveInOpen(HWAVEIN* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR user, DWORD flags);
MMRESULT waveInClose(HWAVEIN handle);
MMRESULT waveInGetID(HWAVEIN handle, UINT* device);
MMRESULT waveInGetPosition(HWAVEIN handle, MMTIME* time, UINT size);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
// Returns all pending buffers as done and sets the position back to zero. waveInStop differs: it
// hands back only the buffer being filled, and empty ones stay queued.
MMRESULT waveInReset(HWAVEIN handle);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);

// Mixers. Lines and controls are reached only through a mixer's ID, not through its handle.

struct MIXERCAPSW : ProductCaps {
  DWORD fdwSupport;
  DWORD cDestinations;
};

inline constexpr DWORD MIXERLINE_LINEF_ACTIVE = 1;
inline constexpr DWORD MIXERLINE_LINEF_DISCONNECTED = 0x8000;
inline constexpr DWORD MIXERLINE_LINEF_SOURCE = 0x80000000;
enum : DWORD {
  MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4,
  MIXERLINE_COMPONENTTYPE_DST_HEADPHONES = 5,
  MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7,
  MIXERLINE_COMPONENTTYPE_SRC_FIRST = 4096,
  MIXERLINE_COMPONENTTYPE_SRC_LINE = 4098,
  MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 4099,
  MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 4104,
};
// Used both ways: the caller sets cbStruct and the index to look up, and the call fills the rest.
// A destination query reads dwDestination; a source query reads dwSource as well. For a
// destination, cConnections is the number of its sources, and so the limit for dwSource.
struct MIXERLINEW {
  struct Device : ProductCaps {
    DWORD dwType;
    DWORD dwDeviceID;
  };
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  WCHAR szShortName[16];
  WCHAR szName[64];
  Device Target;
};

// A uniform control has one value for all channels. A multiple one has cMultipleItems values for
// each channel, as lists do.
inline constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 1;
inline constexpr DWORD MIXERCONTROL_CONTROLF_MULTIPLE = 2;
inline constexpr DWORD MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

// A control type has its class in the top four bits and its units in the third byte.
inline constexpr DWORD MIXERCONTROL_CT_UNITS_MASK = 0xFF0000;
// The units are compared after masking: for a mute, 0x20010002 & 0xFF0000 = 0x10000, a boolean.
inline constexpr DWORD MIXERCONTROL_CT_UNITS_BOOLEAN = 0x10000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_SIGNED = 0x20000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_UNSIGNED = 0x30000;
// Names without a value count on from the one above, so their order is part of their meaning: MUTE
// is 0x20010002, VOLUME is 0x50030001 and MIXER is 0x71010001. A name put between them would shift
// those that follow.
enum : DWORD {
  MIXERCONTROL_CONTROLTYPE_CUSTOM = 0,
  MIXERCONTROL_CONTROLTYPE_BOOLEANMETER = 0x10010000,
  MIXERCONTROL_CONTROLTYPE_SIGNEDMETER = 0x10020000,
  MIXERCONTROL_CONTROLTYPE_PEAKMETER,
  MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER = 0x10030000,
  MIXERCONTROL_CONTROLTYPE_BOOLEAN = 0x20010000,
  MIXERCONTROL_CONTROLTYPE_ONOFF,
  MIXERCONTROL_CONTROLTYPE_MUTE,
  MIXERCONTROL_CONTROLTYPE_MONO,
  MIXERCONTROL_CONTROLTYPE_LOUDNESS,
  MIXERCONTROL_CONTROLTYPE_STEREOENH,
  MIXERCONTROL_CONTROLTYPE_BASS_BOOST = 0x20012277,
  MIXERCONTROL_CONTROLTYPE_BUTTON = 0x21010000,
  MIXERCONTROL_CONTROLTYPE_SIGNED = 0x30020000,
  MIXERCONTROL_CONTROLTYPE_UNSIGNED = 0x30030000,
  MIXERCONTROL_CONTROLTYPE_DECIBELS = 0x30040000,
  MIXERCONTROL_CONTROLTYPE_PERCENT = 0x30050000,
  MIXERCONTROL_CONTROLTYPE_SLIDER = 0x40020000,
  MIXERCONTROL_CONTROLTYPE_PAN,
  MIXERCONTROL_CONTROLTYPE_QSOUNDPAN,
  MIXERCONTROL_CONTROLTYPE_FADER = 0x50030000,
  MIXERCONTROL_CONTROLTYPE_VOLUME,
  MIXERCONTROL_CONTROLTYPE_BASS,
  MIXERCONTROL_CONTROLTYPE_TREBLE,
  MIXERCONTROL_CONTROLTYPE_EQUALIZER,
  MIXERCONTROL_CONTROLTYPE_MICROTIME = 0x60030000,
  MIXERCONTROL_CONTROLTYPE_MILLITIME = 0x61030000,
  MIXERCONTROL_CONTROLTYPE_SINGLESELECT = 0x70010000,
  MIXERCONTROL_CONTROLTYPE_MUX,
  MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT = 0x71010000,
  MIXERCONTROL_CONTROLTYPE_MIXER,
};
struct MIXERCONTROLW {
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  WCHAR szShortName[16];
  WCHAR szName[64];
  struct {
    DWORD dwMinimum;
    DWORD dwMaximum;
  } Bounds;
  struct {
    DWORD cSteps;
  } Metrics;
};
// cbmxctrl is the size of one element of pamxctrl, and cControls is the number of elements, so the
// caller's array must hold their product. To fetch all controls, take cControls from the line; to
// fetch one by ID, set dwControlID.
struct MIXERLINECONTROLSW {
  DWORD cbStruct;
  DWORD dwLineID;
  DWORD dwControlID;
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROLW* pamxctrl;
};
// paDetails points to the caller's array of cbDetails-sized items, one for each channel, or
// cMultipleItems for each channel with a list. A list of 3 items on 1 channel with 4 bytes each
// takes 12 bytes. cMultipleItems is 0 for a control that is not a list, and a cChannels of 1
// treats all channels alike.
struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  DWORD cMultipleItems;
  DWORD cbDetails;
  void* paDetails;
};

inline constexpr DWORD MIXER_OBJECTF_MIXER = 0;
inline constexpr DWORD MIXER_OBJECTF_HWAVEOUT = 0x90000000;
inline constexpr DWORD MIXER_OBJECTF_HWAVEIN = 0xA0000000;
inline constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0;
inline constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 1;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCapsW(UINT_PTR mixer, MIXERCAPSW* caps, UINT size);
// The flags tell which kind of wave handle was cast to HMIXEROBJ, because the handle itself does
// not show it.
MMRESULT mixerGetID(HMIXEROBJ waveHandle, UINT* mixer, DWORD flags);
MMRESULT mixerOpen(HMIXER* handle, UINT mixer, DWORD_PTR callback, DWORD_PTR user, DWORD flags);
MMRESULT mixerClose(HMIXER handle);
MMRESULT mixerGetLineInfoW(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags);
MMRESULT mixerGetLineControlsW(HMIXEROBJ mixer, MIXERLINECONTROLSW* query, DWORD flags);
MMRESULT mixerGetControlDetailsW(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
