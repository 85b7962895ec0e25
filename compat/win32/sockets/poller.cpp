/*
 * Runs one thread that waits on an epoll set and calls the listener registered for each descriptor
 * that changes. Watch and Forget keep the map and the epoll set in step under the mutex.
 */
#include "sockets/poller.h"

#include <sys/epoll.h>

#include <array>
#include <thread>
#include <utility>

namespace win32 {

Poller& Poller::Instance() {
  static auto* const poller = new Poller;
  return *poller;
}

Poller::Poller() : _epoll(epoll_create1(EPOLL_CLOEXEC)) {
  std::thread(&Poller::Run, this).detach();
}

void Poller::Watch(int descriptor, uint32_t events, std::weak_ptr<PollListener> listener) {
  const std::lock_guard lock(_mutex);
  // The host refuses to add a descriptor twice, so a known one is modified.
  const bool isNew = _listeners.insert_or_assign(descriptor, std::move(listener)).second;
  // Edge-triggered, or a socket that stays writable would keep the thread spinning.
  epoll_event event = {.events = events | EPOLLET, .data = {.fd = descriptor}};
  epoll_ctl(_epoll, isNew ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, descriptor, &event);
}

void Poller::Forget(int descriptor) {
  const std::lock_guard lock(_mutex);
  if (_listeners.erase(descriptor) > 0) epoll_ctl(_epoll, EPOLL_CTL_DEL, descriptor, nullptr);
}

void Poller::Run() {
  std::array<epoll_event, 64> events;
  for (;;) {
    const int count = epoll_wait(_epoll, events.data(), events.size(), -1);
    for (int i = 0; i < count; ++i) {
      // The mutex is free again here. Sockets call Watch and Forget while holding their own, so
      // calling them with this one held could deadlock.
      if (const auto listener = ListenerOf(events[i].data.fd)) listener->OnReady(events[i].events);
    }
  }
}

std::shared_ptr<PollListener> Poller::ListenerOf(int descriptor) {
  const std::lock_guard lock(_mutex);
  const auto found = _listeners.find(descriptor);
  return found != _listeners.end() ? found->second.lock() : nullptr;
}

}  // namespace win32
