#include "base/net/event_socket_server.h"

#include <winsock2.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "base/net/socket_event_dispatcher.h"
#include "base/ticks.h"

namespace kavrel::base {
namespace {

/// As the end of a walk, it takes in the dispatchers that are added on the way.
constexpr size_t kOpenEnd = std::numeric_limits<size_t>::max();

constexpr std::pair<SocketEvents, long> kConditions[] = {{kReadEvent, FD_READ},
                                                         {kWriteEvent, FD_WRITE},
                                                         {kConnectEvent, FD_CONNECT},
                                                         {kCloseEvent, FD_CLOSE},
                                                         {kAcceptEvent, FD_ACCEPT}};

long ConditionsFor(SocketEvents events) {
  long conditions = 0;
  for (const auto& [event, condition] : kConditions) {
    if (events & event) conditions |= condition;
  }
  return conditions;
}

SocketEvents EventsFor(long conditions) {
  SocketEvents events = 0;
  for (const auto& [event, condition] : kConditions) {
    if (conditions & condition) events |= event;
  }
  return events;
}

void Deliver(EventDispatcher& dispatcher, SocketEvents events, int error) {
  dispatcher.BeforeEvent(events);
  dispatcher.HandleEvents(events, error);
}

void DeliverNetworkEvents(EventDispatcher& dispatcher) {
  const SocketHandle socket = dispatcher.Descriptor();
  WSANETWORKEVENTS news{};
  if (socket == kNoSocket || WSAEnumNetworkEvents(socket, nullptr, &news) != 0) return;

  SocketEvents events = EventsFor(news.lNetworkEvents);
  int error = (events & kCloseEvent) ? news.iErrorCode[FD_CLOSE_BIT] : 0;
  if ((events & kConnectEvent) && news.iErrorCode[FD_CONNECT_BIT] != 0) {
    events = (events & ~kConnectEvent) | kCloseEvent;
    if (error == 0) error = news.iErrorCode[FD_CONNECT_BIT];
  }
  if (events != 0) Deliver(dispatcher, events, error);
}

std::unique_ptr<NetSocket> Opened(std::unique_ptr<NetSocket> socket, SocketType type) {
  return socket->Create(type) ? std::move(socket) : nullptr;
}

}  // namespace

class EventSocketServer::WakeSignaler final : public EventDispatcher {
 public:
  explicit WakeSignaler(bool& waiting) : _waiting(waiting) {}

  void Signal() { WSASetEvent(_event.get()); }
  void* OwnEvent() const override { return _event.get(); }

  void HandleEvents(SocketEvents, int) override {
    WSAResetEvent(_event.get());
    _waiting = false;
  }

 private:
  const SocketEvent _event{WSACreateEvent()};
  bool& _waiting;
};

struct EventSocketServer::WaitList {
  void Add(WSAEVENT event, EventDispatcher* owner) {
    events.push_back(event);
    owners.push_back(owner);
  }

  std::vector<WSAEVENT> events;
  std::vector<EventDispatcher*> owners;  ///< Null for the network event.
};

EventSocketServer::EventSocketServer()
    : _signaler(std::make_unique<WakeSignaler>(_waiting)), _networkEvent(WSACreateEvent()) {
  if (_signaler->OwnEvent()) AddDispatcher(_signaler.get());
}

EventSocketServer::~EventSocketServer() = default;

void EventSocketServer::CloseEvent(void* event) { WSACloseEvent(event); }

std::unique_ptr<NetSocket> EventSocketServer::CreateSocket(SocketType type) {
  return Opened(std::make_unique<NetSocket>(*this), type);
}

std::unique_ptr<NetSocket> EventSocketServer::CreateEventSocket(SocketType type) {
  return Opened(std::make_unique<SocketEventDispatcher>(*this), type);
}

void EventSocketServer::AddDispatcher(EventDispatcher* dispatcher) {
  ScopedLock lock(*_lock);
  if (std::count(_dispatchers.begin(), _dispatchers.end(), dispatcher) == 0) {
    _dispatchers.push_back(dispatcher);
  }
}

void EventSocketServer::RemoveDispatcher(EventDispatcher* dispatcher) {
  ScopedLock lock(*_lock);
  const auto found = std::find(_dispatchers.begin(), _dispatchers.end(), dispatcher);
  if (found == _dispatchers.end()) return;
  const auto index = static_cast<size_t>(found - _dispatchers.begin());
  _dispatchers.erase(found);
  for (Walk* const walk : _walks) {
    if (index < walk->next) --walk->next;
    if (index < walk->end) --walk->end;
  }
}

template <typename Visit>
void EventSocketServer::WalkDispatchers(size_t end, Visit visit) {
  Walk walk = {0, end};
  _walks.push_back(&walk);
  while (walk.next < std::min(walk.end, _dispatchers.size())) visit(*_dispatchers[walk.next++]);
  _walks.pop_back();
}

void EventSocketServer::Wake() { _signaler->Signal(); }

bool EventSocketServer::Wait(int waitMs, bool processIo) {
  const Deadline deadline(waitMs);
  _waiting = true;
  do {
    const WaitList list = PrepareWait(processIo);
    const int remainingMs = deadline.RemainingMs();
    const DWORD result = WSAWaitForMultipleEvents(
        static_cast<DWORD>(list.events.size()), list.events.data(), FALSE,
        remainingMs == kForever ? WSA_INFINITE : static_cast<DWORD>(remainingMs), FALSE);
    if (result == WSA_WAIT_TIMEOUT) return true;
    const DWORD index = result - WSA_WAIT_EVENT_0;
    if (index >= list.owners.size()) return false;
    Serve(list.owners[index], processIo);
  } while (_waiting && !deadline.Reached());
  return true;
}

EventSocketServer::WaitList EventSocketServer::PrepareWait(bool processIo) {
  WaitList list;
  list.Add(_networkEvent.get(), nullptr);
  ScopedLock lock(*_lock);
  WalkDispatchers(kOpenEnd, [&](EventDispatcher& dispatcher) {
    if (!processIo && &dispatcher != _signaler.get()) return;
    if (dispatcher.PendingCloseCheck()) return;
    if (const SocketHandle socket = dispatcher.Descriptor(); socket != kNoSocket) {
      // This also sets the event again for whatever came just before its last reset.
      WSAEventSelect(socket, _networkEvent.get(),
                     ConditionsFor(dispatcher.RequestedEvents() | kCloseEvent));
    } else if (void* const event = dispatcher.OwnEvent()) {
      list.Add(event, &dispatcher);
    }
  });
  return list;
}

void EventSocketServer::Serve(EventDispatcher* eventOwner, bool processIo) {
  ScopedLock lock(*_lock);
  if (eventOwner) {
    // It may have been removed during the wait.
    if (std::count(_dispatchers.begin(), _dispatchers.end(), eventOwner) != 0) {
      Deliver(*eventOwner, 0, 0);
    }
  } else if (processIo) {
    WalkDispatchers(_dispatchers.size(), DeliverNetworkEvents);
  }
  WSAResetEvent(_networkEvent.get());
}

}  // namespace kavrel::base
