// IPv6 addresses, IP-level options and getaddrinfo: all the host's, which winsock2.h brings in.
#pragma once

#include <winsock2.h>
