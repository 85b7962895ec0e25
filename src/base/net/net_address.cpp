#include "base/net/net_address.h"

#include <winsock2.h>

namespace kavrel::base {

sockaddr_in NetAddress::ToSockaddr() const {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(_port);
  address.sin_addr.s_addr = htonl(_ip);
  return address;
}

bool NetAddress::FromSockaddr(const sockaddr_in& address) {
  if (address.sin_family != AF_INET) return false;
  *this = NetAddress(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port));
  return true;
}

}  // namespace kavrel::base
