// The Winsock calls for sockets without overlapped calls, and for their events.

#include <winsock2.h>

#include "sockets/plain_socket.h"

using namespace win32;

int connect(SOCKET socket, const sockaddr* address, int addressSize) {
  return CallOnSocket<PlainSocket>("connect", socket,
                                   [&](PlainSocket& s) { return s.Connect(address, addressSize); });
}

int listen(SOCKET socket, int backlog) {
  return CallOnSocket<PlainSocket>("listen", socket,
                                   [&](PlainSocket& s) { return s.Listen(backlog); });
}

SOCKET accept(SOCKET socket, sockaddr* address, int* addressSize) {
  // CallOnSocket returns only 0 or SOCKET_ERROR, so the new socket comes out through this pointer,
  // which stays null on failure.
  std::shared_ptr<PlainSocket> accepted;
  CallOnSocket<PlainSocket>(
      "accept", socket, [&](PlainSocket& s) { return s.Accept(address, addressSize, accepted); });
  return accepted ? reinterpret_cast<SOCKET>(OpenHandle(accepted)) : INVALID_SOCKET;
}

int getpeername(SOCKET socket, sockaddr* address, int* addressSize) {
  return CallOnSocket<PlainSocket>(
      "getpeername", socket, [&](PlainSocket& s) { return s.PeerAddress(address, addressSize); });
}

int ioctlsocket(SOCKET socket, long command, u_long* argument) {
  return CallOnSocket<PlainSocket>("ioctlsocket", socket, [&](PlainSocket& s) {
    // Any nonzero argument turns non-blocking mode on. Turning it off can fail while conditions
    // are selected.
    return command == FIONBIO ? s.SetNonBlocking(*argument != 0) : WSAEOPNOTSUPP;
  });
}

int WinsockSend(SOCKET socket, const char* data, int size, const sockaddr* to, int toSize) {
  int sent = 0;
  // The presence of an address decides only under which name MustFail is asked; Send is the same
  // for both calls.
  const int result = CallOnSocket<PlainSocket>(to ? "sendto" : "send", socket, [&](PlainSocket& s) {
    return s.Send({data, static_cast<size_t>(size)}, to, toSize, sent);
  });
  // Success is 0 here, so the count takes its place, while SOCKET_ERROR passes through.
  return result == 0 ? sent : result;
}

int WinsockReceive(SOCKET socket, char* buffer, int size, int flags, sockaddr* from,
                   int* fromSize) {
  int received = 0;
  const int result =
      CallOnSocket<PlainSocket>(from ? "recvfrom" : "recv", socket, [&](PlainSocket& s) {
        return s.Receive({buffer, static_cast<size_t>(size)}, flags, from, fromSize, received);
      });
  // A datagram longer than the buffer ends as SOCKET_ERROR with WSAEMSGSIZE, though the buffer has
  // been filled and `received` holds the full length.
  return result == 0 ? received : result;
}

// The event is a manual-reset one that starts unset: once set, it stays so until WSAResetEvent,
// however many waits it ends.
WSAEVENT WSACreateEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

BOOL WSACloseEvent(WSAEVENT event) { return CloseHandle(event); }

BOOL WSASetEvent(WSAEVENT event) { return SetEvent(event); }

BOOL WSAResetEvent(WSAEVENT event) { return ResetEvent(event); }

// The last argument, which asks for an alertable wait, is ignored.
DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitForAll,
                               DWORD timeoutMs, BOOL) {
  if (MustFail("WSAWaitForMultipleEvents")) return WAIT_FAILED;
  return WaitForMultipleObjects(count, events, waitForAll, timeoutMs);
}

int WSAEventSelect(SOCKET socket, WSAEVENT event, long conditions) {
  return CallOnSocket<PlainSocket>("WSAEventSelect", socket, [&](PlainSocket& s) {
    // The socket shares ownership of the event object, so the object outlives its handle if that
    // is closed first.
    auto object = FindObject<Event>(event);
    return object ? s.Select(std::move(object), conditions) : WSAEINVAL;
  });
}

// The parameter's type admits only a null event, because CollectEvents does not reset one. Callers
// must do that themselves with WSAResetEvent.
int WSAEnumNetworkEvents(SOCKET socket, std::nullptr_t, WSANETWORKEVENTS* events) {
  return CallOnSocket<PlainSocket>("WSAEnumNetworkEvents", socket,
                                   [&](PlainSocket& s) { return s.CollectEvents(*events); });
}
