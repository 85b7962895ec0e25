// Thread-local storage slots, which are the host's thread-specific keys.

#include <windows.h>

#include "kernel/faults.h"

DWORD TlsAlloc() {
  pthread_key_t key = 0;
  if (win32::MustFail("TlsAlloc") || pthread_key_create(&key, nullptr) != 0) {
    return TLS_OUT_OF_INDEXES;
  }
  return key;
}

BOOL TlsFree(DWORD slot) { return pthread_key_delete(slot) == 0; }

void* TlsGetValue(DWORD slot) { return pthread_getspecific(slot); }

BOOL TlsSetValue(DWORD slot, void* value) { return pthread_setspecific(slot, value) == 0; }
