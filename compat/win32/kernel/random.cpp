// The secure random source of advapi32.dll, which is the host kernel's generator.

#include <sys/random.h>

#include <cerrno>

#include "kernel/faults.h"
#include "kernel/libraries.h"

namespace win32 {
namespace {

BOOLEAN GenerateRandom(void* buffer, ULONG size) {
  if (MustFail("SystemFunction036")) return FALSE;
  for (size_t filled = 0; filled < size;) {
    const ssize_t count = getrandom(static_cast<char*>(buffer) + filled, size - filled, 0);
    if (count < 0 && errno != EINTR) return FALSE;
    if (count > 0) filled += count;
  }
  return TRUE;
}

}  // namespace

Exports Advapi32Exports() { return {Export("SystemFunction036", GenerateRandom)}; }

}  // namespace win32
