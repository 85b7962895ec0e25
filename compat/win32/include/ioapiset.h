// Overlapped calls and I/O completion ports.
#pragma once

#include <windows.h>

inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_PORT_UNREACHABLE = 1234;
inline constexpr DWORD STATUS_PENDING = 259;

struct OVERLAPPED {
  ULONG_PTR Internal;  // STATUS_PENDING, then the outcome of the call.
};

/// Makes a port when `file` is INVALID_HANDLE_VALUE; otherwise ties that socket to `port`.
HANDLE CreateIoCompletionPort(HANDLE file, HANDLE port, ULONG_PTR key, DWORD concurrentThreads);
BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped,
                               DWORD timeoutMs);
BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped);
