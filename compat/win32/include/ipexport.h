// The records of an ICMP echo. The calls are found in icmp.dll through GetProcAddress.
#pragma once

#include <windows.h>

using IPAddr = ULONG;

inline constexpr UCHAR IP_FLAG_DF = 2;
inline constexpr DWORD IP_BUF_TOO_SMALL = 11001;
inline constexpr DWORD IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr DWORD IP_PACKET_TOO_BIG = 11009;
inline constexpr DWORD IP_REQ_TIMED_OUT = 11010;

struct IP_OPTION_INFORMATION {
  UCHAR Ttl;
  UCHAR Flags;
};

struct ICMP_ECHO_REPLY {
  IPAddr Address;
  ULONG Status;
  USHORT DataSize;
  void* Data;
};
