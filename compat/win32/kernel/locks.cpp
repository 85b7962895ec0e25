#include <windows.h>

#include <ctime>

#include "kernel/libraries.h"

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }

void InitializeSListHead(SLIST_HEADER* list) { *list = {PTHREAD_MUTEX_INITIALIZER, nullptr}; }

SLIST_ENTRY* InterlockedPushEntrySList(SLIST_HEADER* list, SLIST_ENTRY* entry) {
  pthread_mutex_lock(&list->mutex);
  SLIST_ENTRY* const previous = entry->Next = list->first;
  list->first = entry;
  pthread_mutex_unlock(&list->mutex);
  return previous;
}

SLIST_ENTRY* InterlockedPopEntrySList(SLIST_HEADER* list) {
  pthread_mutex_lock(&list->mutex);
  SLIST_ENTRY* const entry = list->first;
  if (entry) list->first = entry->Next;
  pthread_mutex_unlock(&list->mutex);
  return entry;
}

namespace win32 {
namespace {

// A waiting writer holds new readers back, as on Windows, so the same deadlocks show here.
void InitializeSlimLock(SRWLOCK* slim) {
  slim->lock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
}
void AcquireExclusive(SRWLOCK* slim) { pthread_rwlock_wrlock(&slim->lock); }
void AcquireShared(SRWLOCK* slim) { pthread_rwlock_rdlock(&slim->lock); }
void ReleaseSlimLock(SRWLOCK* slim) { pthread_rwlock_unlock(&slim->lock); }

void InitializeCondition(CONDITION_VARIABLE* variable) {
  pthread_cond_init(&variable->condition, nullptr);
}
void WakeOne(CONDITION_VARIABLE* variable) { pthread_cond_signal(&variable->condition); }
void WakeAll(CONDITION_VARIABLE* variable) { pthread_cond_broadcast(&variable->condition); }

BOOL SleepOnCondition(CONDITION_VARIABLE* variable, CRITICAL_SECTION* section, DWORD timeoutMs) {
  if (timeoutMs == INFINITE) return pthread_cond_wait(&variable->condition, &section->mutex) == 0;

  constexpr int64_t kNsPerSecond = 1'000'000'000;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const int64_t ns = deadline.tv_nsec + int64_t{timeoutMs} * 1'000'000;
  deadline = {deadline.tv_sec + ns / kNsPerSecond, ns % kNsPerSecond};
  return pthread_cond_clockwait(&variable->condition, &section->mutex, CLOCK_MONOTONIC,
                                &deadline) == 0;
}

}  // namespace

Exports Kernel32Exports() {
  return {
      Export("GetNativeSystemInfo", GetSystemInfo),
      Export("InitializeSRWLock", InitializeSlimLock),
      Export("AcquireSRWLockExclusive", AcquireExclusive),
      Export("ReleaseSRWLockExclusive", ReleaseSlimLock),
      Export("AcquireSRWLockShared", AcquireShared),
      Export("ReleaseSRWLockShared", ReleaseSlimLock),
      Export("InitializeConditionVariable", InitializeCondition),
      Export("SleepConditionVariableCS", SleepOnCondition),
      Export("WakeConditionVariable", WakeOne),
      Export("WakeAllConditionVariable", WakeAll),
  };
}

}  // namespace win32
