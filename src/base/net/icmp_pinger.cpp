#include "base/net/icmp_pinger.h"

#include <winsock2.h>

// After winsock2.h, whose types it uses.
#include <ipexport.h>

#include <algorithm>
#include <vector>

#include "platform/system_handle.h"

namespace kavrel::base {
namespace {

constexpr char kFiller = 'z';
/// A reply needs this much room for an ICMP error message, however little was sent.
constexpr size_t kMinReplyDataBytes = 8;

}  // namespace

struct IcmpPinger::Helper {
  Helper() {
    if (library.Find("IcmpCreateFile", open) && library.Find("IcmpCloseHandle", close) &&
        library.Find("IcmpSendEcho", sendEcho)) {
      file = open();
    }
  }

  ~Helper() {
    if (file != INVALID_HANDLE_VALUE) close(file);
  }

  const DynamicLibrary library = DynamicLibrary::FromSystemDirectory("icmp.dll");
  HANDLE(WINAPI* open)() = nullptr;
  BOOL(WINAPI* close)(HANDLE) = nullptr;
  DWORD(WINAPI* sendEcho)
  (HANDLE, IPAddr, void*, WORD, IP_OPTION_INFORMATION*, void*, DWORD, DWORD) = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
};

IcmpPinger::IcmpPinger() : _helper(std::make_unique<Helper>()) {}

IcmpPinger::~IcmpPinger() = default;

bool IcmpPinger::IsUsable() const { return _helper->file != INVALID_HANDLE_VALUE; }

IcmpPinger::Result IcmpPinger::Ping(uint32_t ip, uint16_t dataBytes, uint32_t timeoutMs,
                                    uint8_t timeToLive, bool allowFragments) {
  if (!IsUsable()) return Result::kFailed;
  std::vector<char> data(dataBytes, kFiller);
  std::vector<char> reply(sizeof(ICMP_ECHO_REPLY) + std::max(data.size(), kMinReplyDataBytes));
  IP_OPTION_INFORMATION options{};
  options.Ttl = timeToLive;
  if (!allowFragments) options.Flags = IP_FLAG_DF;

  if (_helper->sendEcho(_helper->file, htonl(ip), data.data(), dataBytes, &options, reply.data(),
                        static_cast<DWORD>(reply.size()), timeoutMs) != 0) {
    return Result::kSuccess;
  }
  const DWORD error = GetLastError();
  if (error == IP_PACKET_TOO_BIG) return Result::kTooBig;
  return error == IP_REQ_TIMED_OUT ? Result::kTimedOut : Result::kFailed;
}

}  // namespace kavrel::base
