// Readies the library before main() and clears it away afterwards. Nothing refers to this file, so
// a program links it as an object (orvane_base_startup): from an archive it would be left out.

#include <winsock2.h>

#include "base/messaging/thread_registry.h"

namespace kavrel::base {
namespace {

constexpr WORD kWinsockVersion = 0x0001;  // 1.0: the major number is the low byte.

class Startup {
 public:
  Startup() {
    ThreadRegistry::WrapCurrentThread();
    WSADATA data;
    _winsockStarted = WSAStartup(kWinsockVersion, &data) == 0;
  }

  ~Startup() {
    if (_winsockStarted) WSACleanup();
    ThreadRegistry::UnwrapCurrentThread();
  }

 private:
  bool _winsockStarted;
};

const Startup startup;

}  // namespace
}  // namespace kavrel::base
