// Heap blocks with a chosen alignment.
#pragma once

#include <cstddef>

namespace kavrel {

/// Null if `alignment` is not a power of two or memory is short.
void* AlignedMalloc(size_t size, size_t alignment);

/// Frees a block from AlignedMalloc. Null is ignored.
void AlignedFree(void* block);

}  // namespace kavrel
