// The addresses of a network interface, as traffic control lists them.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr std::uint16_t NDIS_PROTOCOL_ID_TCP_IP = 2;

struct NETWORK_ADDRESS {
  std::uint16_t AddressLength;
  std::uint16_t AddressType;
  std::uint8_t Address[1];  // AddressLength bytes; the next record follows at once.
};

struct NETWORK_ADDRESS_LIST {
  LONG AddressCount;
  std::uint16_t AddressType;
  NETWORK_ADDRESS Address[1];
};

struct NETWORK_ADDRESS_IP {
  std::uint16_t sin_port;
  ULONG in_addr;
  std::uint8_t sin_zero[8];
};
