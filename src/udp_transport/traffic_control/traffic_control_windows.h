// The Traffic Control API, looked up in traffic.dll at run time because a system need not have it.
#pragma once

// Each of these needs those before it.
// clang-format off
#include <winsock2.h>
#include <ntddndis.h>
#include <qos.h>
#include <traffic.h>
// clang-format on

#include <cstdint>
#include <memory>

#include "platform/system_handle.h"
#include "platform/trace.h"

namespace kavrel {

/// One object is shared by the whole process. Any thread may take and release a reference.
class TrafficControlWindows {
 public:
  struct Releaser {
    void operator()(const TrafficControlWindows* /*object*/) const { Release(); }
  };
  using Reference = std::unique_ptr<const TrafficControlWindows, Releaser>;

  /// Null when the library or one of its functions is missing.
  static Reference GetInstance(int32_t id);

  decltype(&::TcRegisterClient) TcRegisterClient = nullptr;
  decltype(&::TcDeregisterClient) TcDeregisterClient = nullptr;
  decltype(&::TcEnumerateInterfaces) TcEnumerateInterfaces = nullptr;
  decltype(&::TcOpenInterfaceW) TcOpenInterfaceW = nullptr;
  decltype(&::TcCloseInterface) TcCloseInterface = nullptr;
  decltype(&::TcAddFlow) TcAddFlow = nullptr;
  decltype(&::TcDeleteFlow) TcDeleteFlow = nullptr;
  decltype(&::TcAddFilter) TcAddFilter = nullptr;
  decltype(&::TcDeleteFilter) TcDeleteFilter = nullptr;

 private:
  static void Release();

  [[nodiscard]] bool FindFunctions(const DynamicLibrary& library, const Tracer& trace);
};

}  // namespace kavrel
