// The process-wide owner of the worker threads that serve every UDP socket.
#pragma once

#include <cstdint>
#include <memory>

namespace kavrel {

class UdpSocketWrapper;

/// Any thread may call any operation.
class UdpSocketManager {
 public:
  struct Returner {
    void operator()(UdpSocketManager* /*manager*/) const { Return(); }
  };
  using Reference = std::unique_ptr<UdpSocketManager, Returner>;

  /// The first reference starts the manager with `numOfWorkThreads` workers, at least one; every
  /// call sets it to the number that run. Null if the manager cannot start.
  [[nodiscard]] static Reference Create(int32_t id, uint8_t& numOfWorkThreads);

  /// True on a worker, which must never wait for a completion.
  static bool OnWorkerThread();

  virtual ~UdpSocketManager() = default;

  virtual int32_t ChangeUniqueId(int32_t id) = 0;
  [[nodiscard]] virtual bool Start() = 0;
  /// Fails while sockets are active.
  [[nodiscard]] virtual bool Stop() = 0;
  virtual uint8_t WorkThreads() const = 0;
  [[nodiscard]] virtual bool AddSocket(UdpSocketWrapper* socket) = 0;
  [[nodiscard]] virtual bool RemoveSocket(UdpSocketWrapper* socket) = 0;

 private:
  /// Drops a reference. The last one waits until every socket is removed, and ends the manager.
  static void Return();
};

}  // namespace kavrel
