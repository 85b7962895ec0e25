#include "sockets/completion_port.h"

#include <chrono>

#include "kernel/faults.h"
#include "sockets/socket.h"

namespace win32 {

void CompletionPort::Post(const Completion& completion) {
  {
    const std::lock_guard lock(_mutex);
    _queue.Push(completion);
  }
  _posted.notify_one();
}

std::optional<Completion> CompletionPort::Take(DWORD timeoutMs) {
  std::unique_lock lock(_mutex);
  // INFINITE needs no case of its own: it is seven weeks.
  const std::chrono::milliseconds timeout(timeoutMs);
  if (!_posted.wait_for(lock, timeout, [this] { return !_queue.Empty(); })) return std::nullopt;
  return _queue.Pop();
}

}  // namespace win32

using namespace win32;

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE port, ULONG_PTR key, DWORD) {
  if (MustFail("CreateIoCompletionPort")) return nullptr;
  if (file == INVALID_HANDLE_VALUE) return OpenHandle(std::make_shared<CompletionPort>());

  const auto socket = FindObject<Socket>(file);
  const auto queue = FindObject<CompletionPort>(port);
  if (!socket || !queue) return nullptr;
  return socket->TieTo(queue, key) ? port : FailWith(ERROR_INVALID_PARAMETER, nullptr);
}

BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped,
                               DWORD timeoutMs) {
  *overlapped = nullptr;
  const auto queue = FindObject<CompletionPort>(port);
  if (!queue) return FALSE;
  const std::optional<Completion> completion = queue->Take(timeoutMs);
  if (!completion) return FailWith(WAIT_TIMEOUT, FALSE);

  *bytes = completion->bytes;
  *key = completion->key;
  *overlapped = completion->overlapped;
  return completion->error == NO_ERROR ? TRUE : FailWith(completion->error, FALSE);
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped) {
  const auto queue = FindObject<CompletionPort>(port);
  if (!queue || MustFail("PostQueuedCompletionStatus")) return FALSE;
  queue->Post({key, overlapped, bytes});
  return TRUE;
}
