// The choice among this host's own addresses, behind UdpTransport::LocalHostAddressIPV6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "udp_transport/socket/winsock_support.h"

namespace kavrel {

using IpV6Bytes = std::array<uint8_t, 16>;

/// The first IPv6 address of a look-up that is of use to a remote peer, or else its last one.
[[nodiscard]] std::optional<IpV6Bytes> ChooseIpV6Address(const addrinfo* results);

}  // namespace kavrel
