// The records that carry overlapped sends and receives, and the lock-free pool that recycles them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/atomic_counter.h"
#include "udp_transport/socket/winsock_support.h"

namespace kavrel {

/// Belongs to the system from the moment its call is accepted until a worker takes the completion.
struct IoContext {
  enum class Operation : uint8_t { kReceive, kSend };

  static constexpr size_t kBufferBytes = 1600;

  static IoContext* FromOverlapped(OVERLAPPED* overlapped);

  /// Readies the context for a call on the first `bytes` of its buffer.
  void Prepare(Operation operation, size_t bytes);
  /// True until the system has written the outcome of the call.
  bool Pending() const { return overlapped.Internal == STATUS_PENDING; }

  SLIST_ENTRY freeListLink{};  ///< First, so that a list entry is its context.
  OVERLAPPED overlapped{};
  WSABUF descriptor{};
  std::array<int8_t, kBufferBytes> buffer{};
  Operation ioOperation = Operation::kReceive;
  NativeAddress peer;  ///< Whom a datagram came from or goes to.
  int peerSize = NativeAddress::kSize;
  DWORD receiveFlags = 0;
  bool ioInitiatedByThreadWrapper = false;  ///< A worker posted this receive.
};

/// Any thread may pop and push. Every context must be back before the pool is destroyed.
class IoContextPool {
 public:
  IoContextPool() { InitializeSListHead(&_freeList); }
  ~IoContextPool();
  IoContextPool(const IoContextPool&) = delete;
  IoContextPool& operator=(const IoContextPool&) = delete;

  /// Null when memory is short.
  [[nodiscard]] IoContext* PopIoContext();
  /// Keeps the context for reuse, or frees it when at least half of the pool is idle.
  void PushIoContext(IoContext* context);

  int32_t Allocated() const { return _allocated.Value(); }

 private:
  [[nodiscard]] IoContext* PopFreeContext();

  SLIST_HEADER _freeList{};
  AtomicCounter _allocated{0};
  AtomicCounter _inUse{0};
};

}  // namespace kavrel
