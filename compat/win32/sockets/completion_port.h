// An I/O completion port: a queue of finished calls that any number of threads wait on.
#pragma once

#include <ioapiset.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "kernel/objects.h"
#include "sockets/fifo.h"

namespace win32 {

struct Completion {
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  DWORD bytes = 0;
  DWORD error = NO_ERROR;
};

class CompletionPort : public KernelObject {
 public:
  void Post(const Completion& completion);
  std::optional<Completion> Take(DWORD timeoutMs);

 private:
  std::mutex _mutex;
  std::condition_variable _posted;
  Fifo<Completion> _queue;
};

}  // namespace win32
