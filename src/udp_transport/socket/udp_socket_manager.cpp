#include "udp_transport/socket/udp_socket_manager.h"

#include <algorithm>
#include <utility>

#include "platform/critical_section.h"
#include "udp_transport/socket/udp_socket2_manager_windows.h"

namespace kavrel {
namespace {

struct SharedManager {
  const std::unique_ptr<CriticalSection> lock = CriticalSection::Create();
  std::unique_ptr<UdpSocket2ManagerWindows> instance;
  int references = 0;
};

// Never destroyed, so that a transport may outlive main().
SharedManager& Shared() {
  static auto* const shared = new SharedManager;
  return *shared;
}

}  // namespace

UdpSocketManager::Reference UdpSocketManager::Create(int32_t id, uint8_t& numOfWorkThreads) {
  SharedManager& shared = Shared();
  ScopedLock lock(*shared.lock);
  if (!shared.instance) {
    auto manager =
        std::make_unique<UdpSocket2ManagerWindows>(id, std::max<uint8_t>(numOfWorkThreads, 1));
    if (!manager->Start()) return nullptr;
    shared.instance = std::move(manager);
  }
  ++shared.references;
  numOfWorkThreads = shared.instance->WorkThreads();
  return Reference(shared.instance.get());
}

void UdpSocketManager::Return() {
  SharedManager& shared = Shared();
  std::unique_ptr<UdpSocket2ManagerWindows> manager;
  {
    ScopedLock lock(*shared.lock);
    if (--shared.references > 0) return;
    manager = std::move(shared.instance);
  }
  manager->WaitForSocketsRemoved();
  // A worker that did not stop still uses the manager, which then has to stay.
  if (!manager->Stop()) static_cast<void>(manager.release());
}

bool UdpSocketManager::OnWorkerThread() { return UdpSocket2WorkerWindows::IsCurrentThread(); }

}  // namespace kavrel
