// Counts calls of operator new. Link orvane_allocation_counter, which replaces it. Linux only.
#pragma once

#include <cstdint>

namespace kavrel::test {

/// Allocations by the calling thread since it started.
uint64_t ThreadAllocations();

/// Allocations by all threads.
uint64_t TotalAllocations();

/// Bytes allocated and not yet freed.
int64_t LiveBytes();

}  // namespace kavrel::test
