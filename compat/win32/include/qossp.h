// The object that tells the QoS provider a socket's peer.
#pragma once

#include <winsock2.h>

inline constexpr ULONG QOS_OBJECT_DESTADDR = 2004;

struct QOS_DESTADDR {
  QOS_OBJECT_HDR ObjectHdr;
  const sockaddr* SocketAddress;
  ULONG SocketAddressLength;
};
