// The multimedia clock and its timers. The engine reaches them through <mmsystem.h>.
#pragma once

#include <windows.h>

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr UINT TIME_ONESHOT = 0;
inline constexpr UINT TIME_PERIODIC = 1;
inline constexpr UINT TIME_CALLBACK_EVENT_SET = 0x10;
inline constexpr UINT TIME_KILL_SYNCHRONOUS = 0x100;

DWORD timeGetTime();
MMRESULT timeBeginPeriod(UINT ms);
MMRESULT timeEndPeriod(UINT ms);

/// Only timers that set an event are supported: `event` is its handle.
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK event, DWORD_PTR user,
                      UINT flags);
MMRESULT timeKillEvent(UINT timerId);
