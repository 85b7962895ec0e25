// Preloaded into the console driver, or into Wine, this logs every UDP datagram that the process
// receives as a line "LOCAL_PORT SECOND_BYTE" in the file $DATAGRAM_LOG. The driver owns its ports,
// and a packet capture would need privileges.
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Log(int socket, const void* data, ssize_t size) {
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (size < 2 || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET) {
    return;
  }
  if (FILE* log = std::fopen(std::getenv("DATAGRAM_LOG"), "a")) {
    std::fprintf(log, "%d %d\n", ntohs(local.sin_port), static_cast<const unsigned char*>(data)[1]);
    std::fclose(log);
  }
}

}  // namespace

extern "C" ssize_t recvmsg(int socket, msghdr* message, int flags) {
  static const auto real = reinterpret_cast<decltype(&recvmsg)>(dlsym(RTLD_NEXT, "recvmsg"));
  const ssize_t size = real(socket, message, flags);
  if (size > 0) Log(socket, message->msg_iov[0].iov_base, size);
  return size;
}
