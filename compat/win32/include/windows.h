// Our own declarations of the Windows kernel calls that the engine makes. Integer types have their
// Windows widths; WCHAR is this platform's wchar_t.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0

using BOOL = int;
using BOOLEAN = uint8_t;
using BYTE = uint8_t;
using UCHAR = uint8_t;
using CHAR = char;
using WCHAR = wchar_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using INT = int;
using UINT = unsigned;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HRESULT = int32_t;
using SIZE_T = size_t;
using UINT_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using LPVOID = void*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using HANDLE = void*;
using HMODULE = struct LibraryTag*;
using FARPROC = void (*)();

struct LARGE_INTEGER {
  LONGLONG QuadPart;
};

// Errors

inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

DWORD GetLastError();
void SetLastError(DWORD error);

inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
DWORD FormatMessageW(DWORD flags, const void* source, DWORD error, DWORD language, LPWSTR buffer,
                     DWORD size, void* arguments);

// Handles, events and waits

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t{-1}))
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

BOOL CloseHandle(HANDLE handle);
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL signalled, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
/// Only waiting for any one of the handles is supported.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitForAll, DWORD timeoutMs);

// Locks

struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// The calls on these two are found through GetProcAddress.
struct SRWLOCK {
  pthread_rwlock_t lock;
};
struct CONDITION_VARIABLE {
  pthread_cond_t condition;
};

// Interlocked singly linked lists

inline constexpr size_t MEMORY_ALLOCATION_ALIGNMENT = 16;
struct alignas(MEMORY_ALLOCATION_ALIGNMENT) SLIST_ENTRY {
  SLIST_ENTRY* Next;
};
struct alignas(MEMORY_ALLOCATION_ALIGNMENT) SLIST_HEADER {
  pthread_mutex_t mutex;
  SLIST_ENTRY* first;
};
void InitializeSListHead(SLIST_HEADER* list);
SLIST_ENTRY* InterlockedPushEntrySList(SLIST_HEADER* list, SLIST_ENTRY* entry);
SLIST_ENTRY* InterlockedPopEntrySList(SLIST_HEADER* list);

// Threads

using LPTHREAD_START_ROUTINE = DWORD (*)(void*);
inline constexpr DWORD CREATE_SUSPENDED = 4;
inline constexpr DWORD SYNCHRONIZE = 0x100000;
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    void* argument, DWORD flags, DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
/// Only the calling thread can be opened, and only for waiting.
HANDLE OpenThread(DWORD access, BOOL inherit, DWORD threadId);
DWORD GetCurrentThreadId();
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
void Sleep(DWORD ms);

inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
DWORD TlsAlloc();
BOOL TlsFree(DWORD slot);
void* TlsGetValue(DWORD slot);
BOOL TlsSetValue(DWORD slot, void* value);

// Exceptions: only those that a vectored handler dismisses

inline constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
};
struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
};
void* AddVectoredExceptionHandler(ULONG first, LONG (*handler)(EXCEPTION_POINTERS*));
ULONG RemoveVectoredExceptionHandler(void* registration);
void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);

// Clocks

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
DWORD GetTickCount();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* countsPerSecond);
void GetSystemTimeAsFileTime(FILETIME* time);
void GetSystemTime(SYSTEMTIME* time);
void GetLocalTime(SYSTEMTIME* time);

// Libraries

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 8;
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, const char* name);

// Text

using LCID = DWORD;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, LPWSTR buffer,
                        int size);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, char* buffer,
                        int size, const char* substitute, BOOL* substituted);
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                   int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                   int size);
FILE* _wfopen(LPCWSTR name, LPCWSTR mode);
int _fseeki64(FILE* file, long long offset, int origin);
long long _ftelli64(FILE* file);

// The machine

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wSuiteMask;
  BYTE wProductType;
};
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr WORD VER_SUITE_ENTERPRISE = 2;
inline constexpr WORD VER_SUITE_DATACENTER = 0x80;
inline constexpr WORD VER_SUITE_PERSONAL = 0x200;
BOOL GetVersionExW(OSVERSIONINFOW* version);

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
};
void GetSystemInfo(SYSTEM_INFO* info);

SHORT GetAsyncKeyState(int virtualKey);
