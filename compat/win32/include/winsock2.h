// Winsock. Address records, families, option names and byte-order functions are the host's, which
// has them under the same names; the calls that take a SOCKET overload the host's.
#pragma once

#include <ioapiset.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <qos.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <windows.h>

#include <concepts>
#include <cstdint>

using SOCKET = std::uintptr_t;

inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int WSA_IO_PENDING = 997;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

struct WSADATA {
  WORD wVersion;
};

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

// ---- Opening a socket

inline constexpr int FROM_PROTOCOL_INFO = -1;
inline constexpr DWORD WSA_FLAG_OVERLAPPED = 1;
inline constexpr DWORD XP1_QOS_SUPPORTED = 0x2000;

struct WSAPROTOCOL_INFOW {
  DWORD dwServiceFlags1;
  int iAddressFamily;
  int iSocketType;
  int iProtocol;
};

int WSAEnumProtocolsW(int* protocols, WSAPROTOCOL_INFOW* buffer, DWORD* bufferBytes);
SOCKET WSASocketW(int family, int type, int protocol, WSAPROTOCOL_INFOW* info, unsigned group,
                  DWORD flags);
int closesocket(SOCKET socket);

int bind(SOCKET socket, const sockaddr* address, int addressSize);
int getsockname(SOCKET socket, sockaddr* address, int* addressSize);
int setsockopt(SOCKET socket, int level, int name, const char* value, int valueSize);
int getsockopt(SOCKET socket, int level, int name, char* value, int* valueSize);

// ---- Streams and datagrams on a socket that was opened without WSA_FLAG_OVERLAPPED

int connect(SOCKET socket, const sockaddr* address, int addressSize);
int listen(SOCKET socket, int backlog);
SOCKET accept(SOCKET socket, sockaddr* address, int* addressSize);
int getpeername(SOCKET socket, sockaddr* address, int* addressSize);
/// Only FIONBIO.
int ioctlsocket(SOCKET socket, long command, u_long* argument);

// As plain overloads these would make the host's ambiguous for a descriptor with a char buffer.
int WinsockSend(SOCKET socket, const char* data, int size, const sockaddr* to, int toSize);
int WinsockReceive(SOCKET socket, char* buffer, int size, int flags, sockaddr* from, int* fromSize);

int send(std::same_as<SOCKET> auto socket, const char* data, int size, int) {
  return WinsockSend(socket, data, size, nullptr, 0);
}
int sendto(std::same_as<SOCKET> auto socket, const char* data, int size, int, const sockaddr* to,
           int toSize) {
  return WinsockSend(socket, data, size, to, toSize);
}
int recv(std::same_as<SOCKET> auto socket, char* buffer, int size, int flags) {
  return WinsockReceive(socket, buffer, size, flags, nullptr, nullptr);
}
int recvfrom(std::same_as<SOCKET> auto socket, char* buffer, int size, int flags, sockaddr* from,
             int* fromSize) {
  return WinsockReceive(socket, buffer, size, flags, from, fromSize);
}

// ---- Socket events, for the same sockets. The events themselves need no WSAStartup.

using WSAEVENT = HANDLE;
inline constexpr DWORD WSA_INFINITE = INFINITE;
inline constexpr DWORD WSA_WAIT_EVENT_0 = WAIT_OBJECT_0;
inline constexpr DWORD WSA_WAIT_TIMEOUT = WAIT_TIMEOUT;

inline constexpr int FD_ACCEPT_BIT = 3;
inline constexpr int FD_CONNECT_BIT = 4;
inline constexpr int FD_CLOSE_BIT = 5;
inline constexpr long FD_READ = 1;
inline constexpr long FD_WRITE = 2;
inline constexpr long FD_ACCEPT = 1 << FD_ACCEPT_BIT;
inline constexpr long FD_CONNECT = 1 << FD_CONNECT_BIT;
inline constexpr long FD_CLOSE = 1 << FD_CLOSE_BIT;

struct WSANETWORKEVENTS {
  long lNetworkEvents;
  int iErrorCode[FD_CLOSE_BIT + 1];
};

WSAEVENT WSACreateEvent();
BOOL WSACloseEvent(WSAEVENT event);
BOOL WSASetEvent(WSAEVENT event);
BOOL WSAResetEvent(WSAEVENT event);
DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitForAll,
                               DWORD timeoutMs, BOOL alertable);
int WSAEventSelect(SOCKET socket, WSAEVENT event, long conditions);
int WSAEnumNetworkEvents(SOCKET socket, std::nullptr_t eventToReset, WSANETWORKEVENTS* events);

// ---- Datagrams. One buffer a call, no completion routine, and receives are always overlapped.

struct WSABUF {
  ULONG len;
  char* buf;
};

int WSASendTo(SOCKET socket, WSABUF* buffers, DWORD bufferCount, DWORD* bytesSent, DWORD flags,
              const sockaddr* to, int toSize, OVERLAPPED* overlapped, std::nullptr_t routine);
int WSARecvFrom(SOCKET socket, WSABUF* buffers, DWORD bufferCount, DWORD* bytesReceived,
                DWORD* flags, sockaddr* from, int* fromSize, OVERLAPPED* overlapped,
                std::nullptr_t routine);

// ---- Quality of service

inline constexpr DWORD SIO_SET_QOS = 0x8800000B;

struct QOS {
  FLOWSPEC SendingFlowspec;
  FLOWSPEC ReceivingFlowspec;
  WSABUF ProviderSpecific;
};

int WSAIoctl(SOCKET socket, DWORD code, void* input, DWORD inputBytes, void* output,
             DWORD outputBytes, DWORD* bytesReturned, std::nullptr_t overlapped,
             std::nullptr_t routine);

// ---- Names and texts

// Both convert only the IP, without a port, and the first only IPv6.
int WSAStringToAddressA(char* text, int family, WSAPROTOCOL_INFOW* info, sockaddr* address,
                        int* addressSize);
int WSAAddressToStringA(sockaddr* address, DWORD addressSize, WSAPROTOCOL_INFOW* info, char* text,
                        DWORD* textSize);

// The host's function has the same parameters, but is not thread-safe and does not take the empty
// name for this host.
hostent* WinsockGetHostByName(const char* name);
#define gethostbyname WinsockGetHostByName

int gethostname(char* name, int size);
