#include "udp_transport/socket/io_context_pool.h"

#include <new>
#include <type_traits>

#include "platform/aligned_malloc.h"

namespace kavrel {
namespace {

static_assert(std::is_standard_layout_v<IoContext> && std::is_trivially_destructible_v<IoContext>);

// Without a floor, a process that only sends would free and allocate a context per datagram.
constexpr int32_t kAlwaysKeptContexts = 8;

}  // namespace

IoContext* IoContext::FromOverlapped(OVERLAPPED* overlapped) {
  if (overlapped == nullptr) return nullptr;
  return reinterpret_cast<IoContext*>(reinterpret_cast<std::byte*>(overlapped) -
                                      offsetof(IoContext, overlapped));
}

void IoContext::Prepare(Operation operation, size_t bytes) {
  overlapped = {};
  overlapped.Internal = STATUS_PENDING;
  descriptor.buf = reinterpret_cast<char*>(buffer.data());
  descriptor.len = static_cast<ULONG>(bytes);
  ioOperation = operation;
  peerSize = NativeAddress::kSize;
  receiveFlags = 0;
}

IoContextPool::~IoContextPool() {
  while (IoContext* const context = PopFreeContext()) AlignedFree(context);
}

IoContext* IoContextPool::PopIoContext() {
  IoContext* context = PopFreeContext();
  if (context == nullptr) {
    void* const memory = AlignedMalloc(sizeof(IoContext), MEMORY_ALLOCATION_ALIGNMENT);
    if (memory == nullptr) return nullptr;
    context = new (memory) IoContext;
    ++_allocated;
  }
  ++_inUse;
  return context;
}

void IoContextPool::PushIoContext(IoContext* context) {
  const int32_t inUse = --_inUse;
  const int32_t allocated = _allocated.Value();
  const int32_t idle = allocated - inUse;
  if (idle <= kAlwaysKeptContexts || idle < allocated / 2 || context->Pending()) {
    InterlockedPushEntrySList(&_freeList, &context->freeListLink);
    return;
  }
  --_allocated;
  AlignedFree(context);
}

IoContext* IoContextPool::PopFreeContext() {
  return reinterpret_cast<IoContext*>(InterlockedPopEntrySList(&_freeList));
}

}  // namespace kavrel
