/*
 * Replaces the global operator new and delete forms below with ones that go through malloc and
 * free and keep running totals. The functions at the end only read those totals, so a test takes a
 * value before and after the code it measures and compares the two.
 */
#include "support/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local uint64_t threadAllocations = 0;
std::atomic<uint64_t> totalAllocations = 0;
std::atomic<int64_t> liveBytes = 0;

void* Allocate(size_t size) noexcept {
  // malloc(0) may return null, which operator new would report as out of memory.
  void* const block = std::malloc(size == 0 ? 1 : size);
  ++threadAllocations;
  totalAllocations.fetch_add(1, std::memory_order_relaxed);
  // The usable size can exceed the request; Free subtracts the same figure, so the two balance.
  // Null counts as 0 bytes.
  liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}

void Free(void* block) noexcept {
  // Comes before the free, as a freed block can no longer be asked its size.
  liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

// A sanitizer's runtime has its own version of each form, so every one is replaced here.
void* operator new(size_t size) {
  void* const block = Allocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }

namespace kavrel::test {

uint64_t ThreadAllocations() { return threadAllocations; }

uint64_t TotalAllocations() { return totalAllocations; }

int64_t LiveBytes() { return liveBytes; }

}  // namespace kavrel::test
