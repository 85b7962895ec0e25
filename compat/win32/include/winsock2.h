// Winsock. Address records, families, option names and byte-order functions are the host's, which
// has them under the same names; the calls that take a SOCKET overload the host's.
#pragma once

#include <ioapiset.h>
#include <netdb.h>
#include <netinet/in.h>
#include <qos.h>
#include <sys/socket.h>
#include <windows.h>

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
