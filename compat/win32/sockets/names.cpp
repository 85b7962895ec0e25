// The Winsock calls that look names up and convert addresses to and from text.

#include <arpa/inet.h>
#include <unistd.h>
#include <winsock2.h>

#include <array>
#include <climits>
#include <cstring>

#include "kernel/faults.h"

using namespace win32;

int WSAStringToAddressA(char* text, int family, WSAPROTOCOL_INFOW*, sockaddr* address,
                        int* addressSize) {
  sockaddr_in6 v6 = {.sin6_family = AF_INET6};
  // Only a bare numeric IPv6 address passes. The port and scope of the result stay zero.
  if (family != AF_INET6 || inet_pton(AF_INET6, text, &v6.sin6_addr) != 1) {
    return FailWith(WSAEINVAL, SOCKET_ERROR);
  }
  if (*addressSize < static_cast<int>(sizeof(v6))) return FailWith(WSAEFAULT, SOCKET_ERROR);
  std::memcpy(address, &v6, sizeof(v6));
  *addressSize = sizeof(v6);
  return 0;
}

// On entry `textSize` is the room in `text`, on success the length with its terminator: "::1"
// gives 4.
int WSAAddressToStringA(sockaddr* address, DWORD addressSize, WSAPROTOCOL_INFOW*, char* text,
                        DWORD* textSize) {
  if (MustFail("WSAAddressToStringA")) return SOCKET_ERROR;
  // The host appends a zone as Windows does, but by the interface's name.
  if (getnameinfo(address, addressSize, text, *textSize, nullptr, 0, NI_NUMERICHOST) != 0) {
    return FailWith(WSAEINVAL, SOCKET_ERROR);
  }
  *textSize = static_cast<DWORD>(std::strlen(text) + 1);
  return 0;
}

hostent* WinsockGetHostByName(const char* name) {
  // The result points into these two, so it holds until the same thread's next lookup. The storage
  // also takes arrays of pointers, hence its alignment.
  thread_local hostent entry;
  alignas(void*) thread_local std::array<char, 4096> storage;

  std::array<char, HOST_NAME_MAX + 1> ownName{};
  // An empty name stands for this host.
  if (*name == '\0' && gethostname(ownName.data(), ownName.size()) == 0) name = ownName.data();
  hostent* found = nullptr;
  int error = 0;
  if (!MustFail("gethostbyname")) {
    gethostbyname_r(name, &entry, storage.data(), storage.size(), &found, &error);
  }
  return found != nullptr ? found : FailWith(WSAHOST_NOT_FOUND, nullptr);
}

int gethostname(char* name, int size) {
  if (MustFail("gethostname")) return SOCKET_ERROR;
  // The cast picks the host's function, which takes a size_t. With an int this overload would call
  // itself without end.
  return gethostname(name, static_cast<size_t>(size)) == 0 ? 0 : FailWith(WSAEFAULT, SOCKET_ERROR);
}
