// IPv6 addresses, IP-level options and getaddrinfo: all the host's, which winsock2.h brings in.
#pragma once

#include <winsock2.h>

/// The one option that the host has in another form. The stand-in translates it.
inline constexpr int IP_DONTFRAGMENT = 14;
