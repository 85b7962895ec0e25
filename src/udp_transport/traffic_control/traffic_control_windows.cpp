#include "udp_transport/traffic_control/traffic_control_windows.h"

#include <optional>

#include "platform/critical_section.h"

namespace kavrel {
namespace {

struct SharedTrafficControl {
  const std::unique_ptr<CriticalSection> lock = CriticalSection::Create();
  DynamicLibrary library;  // Stays loaded after the last reference.
  std::optional<TrafficControlWindows> instance;
  int references = 0;
};

// Never destroyed, so that a socket may outlive main().
SharedTrafficControl& Shared() {
  static auto* const shared = new SharedTrafficControl;
  return *shared;
}

template <typename Function>
void* Address(Function* function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

TrafficControlWindows::Reference TrafficControlWindows::GetInstance(int32_t id) {
  const Tracer trace{kTraceTransport, id};
  SharedTrafficControl& shared = Shared();
  ScopedLock lock(*shared.lock);
  if (shared.instance) {
    trace.Debug("TrafficControlWindows - Returning already created object");
  } else {
    trace.Memory("TrafficControlWindows - Creating new object");
    shared.library = DynamicLibrary::FromSystemDirectory("traffic.dll");
    TrafficControlWindows loaded;
    if (!loaded.FindFunctions(shared.library, trace)) return nullptr;
    shared.instance = loaded;
  }
  ++shared.references;
  return Reference(&*shared.instance);
}

void TrafficControlWindows::Release() {
  const Tracer trace{kTraceTransport};
  SharedTrafficControl& shared = Shared();
  ScopedLock lock(*shared.lock);
  trace.Debug("TrafficControlWindows - Releasing object");
  if (--shared.references > 0) return;
  trace.Memory("TrafficControlWindows - Deleting object");
  shared.instance.reset();
}

bool TrafficControlWindows::FindFunctions(const DynamicLibrary& library, const Tracer& trace) {
  if (!library) {
    trace.Warning(
        "TrafficControlWindows - No QOS support, LoadLibrary returned NULL, last error: %d\n",
        static_cast<int>(GetLastError()));
    return false;
  }
  bool complete = library.Find("TcRegisterClient", TcRegisterClient);
  complete &= library.Find("TcDeregisterClient", TcDeregisterClient);
  complete &= library.Find("TcEnumerateInterfaces", TcEnumerateInterfaces);
  complete &= library.Find("TcOpenInterfaceW", TcOpenInterfaceW);
  complete &= library.Find("TcCloseInterface", TcCloseInterface);
  complete &= library.Find("TcAddFlow", TcAddFlow);
  complete &= library.Find("TcDeleteFlow", TcDeleteFlow);
  complete &= library.Find("TcAddFilter", TcAddFilter);
  complete &= library.Find("TcDeleteFilter", TcDeleteFilter);
  if (complete) return true;

  trace.Error(
      "TrafficControlWindows - Could not find function pointer for traffic control functions");
  trace.Error(
      "Tcregister    : %p, tcDeregister: %p, tcEnumerate: %p, tcOpenInterface: %p, "
      "tcCloseInterface: %p, tcAddFlow: %p, tcAddFilter: %p, tcDeleteFlow: %p, tcDeleteFilter: %p",
      Address(TcRegisterClient), Address(TcDeregisterClient), Address(TcEnumerateInterfaces),
      Address(TcOpenInterfaceW), Address(TcCloseInterface), Address(TcAddFlow),
      Address(TcAddFilter), Address(TcDeleteFlow), Address(TcDeleteFilter));
  return false;
}

}  // namespace kavrel
