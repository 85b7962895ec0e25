// An icmp.dll whose echo requests travel a simulated path.

#include <ipexport.h>
#include <netinet/in.h>

#include <cstring>

#include "kernel/faults.h"
#include "kernel/libraries.h"
#include "kernel/objects.h"
#include "kernel/process_wide.h"

namespace win32 {
namespace {

constexpr size_t kEthernetMtu = 1500;
// With the default MTU of 1500, 1472 bytes of data just fit, since 1472 + 28 is 1500; one byte
// more does not.
constexpr size_t kIpAndIcmpHeaderBytes = 28;

struct IcmpFile : KernelObject {};

struct Path {
  void Reset(size_t newMtu, DWORD newStatus) {
    const std::lock_guard lock(mutex);
    mtu = newMtu;
    status = newStatus;
    requests.clear();
  }

  // The request is recorded before its size is judged, so Requests() also shows those that were
  // too big. One that does not fit but may be fragmented gets the path's own status.
  DWORD Carry(const SimulatedPath::EchoRequest& request) {
    const std::lock_guard lock(mutex);
    requests.push_back(request);
    const bool fits = request.data.size() + kIpAndIcmpHeaderBytes <= mtu;
    return fits || !request.dontFragment ? status : IP_PACKET_TOO_BIG;
  }

  std::mutex mutex;
  size_t mtu = kEthernetMtu;
  DWORD status = NO_ERROR;
  std::vector<SimulatedPath::EchoRequest> requests;
};

HANDLE IcmpCreateFile() {
  return MustFail("IcmpCreateFile") ? INVALID_HANDLE_VALUE
                                    : OpenHandle(std::make_shared<IcmpFile>());
}

BOOL IcmpCloseHandle(HANDLE file) { return FindObject<IcmpFile>(file) && CloseHandle(file); }

DWORD IcmpSendEcho(HANDLE file, IPAddr to, void* data, WORD size, IP_OPTION_INFORMATION* options,
                   void* replyBuffer, DWORD replySize, DWORD timeoutMs) {
  if (!FindObject<IcmpFile>(file) || MustFail("IcmpSendEcho")) return 0;
  // The reply needs room for the structure and the echoed data behind it. A request refused here
  // never reaches the path and is not recorded.
  if (replySize < sizeof(ICMP_ECHO_REPLY) + size) return FailWith(IP_BUF_TOO_SMALL, 0);

  // The copy is taken before the reply is written, so the request and reply buffers may overlap.
  const std::string bytes(static_cast<const char*>(data), size);
  const DWORD status = ProcessWide<Path>().Carry(
      {ntohl(to), bytes, options->Ttl, (options->Flags & IP_FLAG_DF) != 0, timeoutMs});
  if (status != NO_ERROR) return FailWith(status, 0);

  // The echoed data goes straight after the structure, whose data pointer leads into the caller's
  // own buffer.
  char* const echoed = static_cast<char*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
  const ICMP_ECHO_REPLY reply = {to, status, size, echoed};
  std::memcpy(replyBuffer, &reply, sizeof(reply));
  bytes.copy(echoed, size);
  return 1;
}

}  // namespace

Exports IcmpExports() {
  return {Export("IcmpCreateFile", IcmpCreateFile), Export("IcmpCloseHandle", IcmpCloseHandle),
          Export("IcmpSendEcho", IcmpSendEcho)};
}

SimulatedPath::SimulatedPath(size_t mtu, uint32_t status) {
  ProcessWide<Path>().Reset(mtu, status);
}

// The path is shared by the whole process, so its defaults must come back. This also clears the
// requests, which have to be read before.
SimulatedPath::~SimulatedPath() { ProcessWide<Path>().Reset(kEthernetMtu, NO_ERROR); }

std::vector<SimulatedPath::EchoRequest> SimulatedPath::Requests() const {
  auto& path = ProcessWide<Path>();
  const std::lock_guard lock(path.mutex);
  return path.requests;
}

}  // namespace win32
