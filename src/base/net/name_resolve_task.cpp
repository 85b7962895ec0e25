#include "base/net/name_resolve_task.h"

#include <winsock2.h>

#include <cstring>

namespace kavrel::base {
namespace {

// The system's record lasts only until the thread's next lookup, or its end.
NameResolveTask::HostEntry CopyOf(const hostent& host) {
  NameResolveTask::HostEntry entry = {host.h_name};
  for (char** alias = host.h_aliases; *alias; ++alias) entry.aliases.emplace_back(*alias);
  if (host.h_addrtype != AF_INET) return entry;
  for (char** address = host.h_addr_list; *address; ++address) {
    uint32_t ip = 0;
    std::memcpy(&ip, *address, sizeof(ip));
    entry.ips.push_back(ntohl(ip));
  }
  return entry;
}

}  // namespace

void NameResolveTask::DoWork() {
  const hostent* const host = gethostbyname(_address.HostName().c_str());
  _error = host ? 0 : WSAGetLastError();
  _entry = host ? CopyOf(*host) : HostEntry{};
  if (_error == 0 && _entry.ips.empty()) _error = WSAHOST_NOT_FOUND;
}

void NameResolveTask::OnWorkDone() {
  if (!_entry.ips.empty()) _address.SetIp(_entry.ips.front());
}

}  // namespace kavrel::base
