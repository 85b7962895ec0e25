#include "platform/aligned_malloc.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kavrel {

// The address that malloc gave is kept in the bytes just before the aligned block.

void* AlignedMalloc(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  const size_t overhead = sizeof(void*) + alignment - 1;
  if (size > SIZE_MAX - overhead) return nullptr;

  auto* const raw = static_cast<std::byte*>(std::malloc(size + overhead));
  if (!raw) return nullptr;
  std::byte* const block = raw + overhead - reinterpret_cast<uintptr_t>(raw + overhead) % alignment;
  std::memcpy(block - sizeof raw, &raw, sizeof raw);
  return block;
}

void AlignedFree(void* block) {
  if (!block) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<std::byte*>(block) - sizeof raw, sizeof raw);
  std::free(raw);
}

}  // namespace kavrel
