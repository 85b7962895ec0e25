// One UDP socket, as the transport sees it: it sends, keeps receives posted and marks its traffic.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "udp_transport/socket_address.h"

namespace kavrel {

class UdpSocketManager;
class UdpSocketWrapper;

struct UdpSocketCloser {
  void operator()(UdpSocketWrapper* socket) const;
};

/// Letting go of a socket is its CloseBlocking().
using UdpSocketPtr = std::unique_ptr<UdpSocketWrapper, UdpSocketCloser>;

/// The token bucket that describes a flow to QoS (RFC 2215).
struct TrafficShape {
  static constexpr int32_t kUnspecified = -1;

  int32_t tokenRate = kUnspecified;       ///< Bytes per second.
  int32_t bucketSize = kUnspecified;      ///< Bytes.
  int32_t peakBandwidth = kUnspecified;   ///< Bytes per second.
  int32_t minPolicedSize = kUnspecified;  ///< Bytes.
  int32_t maxSduSize = kUnspecified;      ///< Bytes.
};

/// The owner calls one operation at a time. The receive function runs on the manager's workers,
/// several at once if there are several.
class UdpSocketWrapper {
 public:
  using ReceiveFunction =
      std::function<void(std::span<const int8_t> datagram, const SocketAddress& from)>;

  static constexpr uint32_t kDefaultReceiveBuffers = 8;

  /// Null on failure. `receive` may be empty. The socket is QoS-capable where the system offers
  /// that, unless `disableGQOS` is set.
  static UdpSocketPtr CreateSocket(int32_t id, UdpSocketManager& manager, ReceiveFunction receive,
                                   bool ipV6, bool disableGQOS);

  virtual void ChangeUniqueId(int32_t id) = 0;
  /// Sets the receive function, after any running delivery. True only for the call that also adds
  /// the socket to its manager, which is the one that CreateSocket() makes.
  [[nodiscard]] virtual bool SetCallback(ReceiveFunction receive) = 0;
  virtual bool ValidHandle() const = 0;
  [[nodiscard]] virtual bool Bind(const SocketAddress& address) = 0;
  [[nodiscard]] virtual bool SetSockopt(int32_t level, int32_t optname, const void* optval,
                                        int32_t optlen) = 0;

  /// Starts delivery, and posts receives until `receiveBuffers` are posted.
  [[nodiscard]] virtual bool StartReceiving(uint32_t receiveBuffers) = 0;
  /// Stops delivery; the receives stay posted.
  [[nodiscard]] virtual bool StopReceiving() = 0;
  virtual uint32_t ReceiveBuffers() const = 0;

  /// Returns `len` once the system has accepted the datagram, or -1.
  [[nodiscard]] virtual int32_t SendTo(const int8_t* buf, int32_t len, const SocketAddress& to) = 0;

  /// These two mark through traffic control, and return 0, -1 or the system's error.
  [[nodiscard]] virtual int32_t SetTOS(int32_t DSCP) = 0;
  [[nodiscard]] virtual int32_t SetPCP(int32_t PCP) = 0;
  /// Of the shape, only the token rate is passed to the system, which chooses the rest.
  [[nodiscard]] virtual bool SetQos(int32_t serviceType, const TrafficShape& shape,
                                    const SocketAddress& stRemoteName, int32_t overrideDSCP) = 0;

  /// Gives up the port and the marking and aborts what is pending, without waiting for anything.
  virtual void Close() = 0;
  /// True when no call is outstanding, and so no delivery is running.
  virtual bool Idle() const = 0;
  /// Closes the socket and deletes it when its last call has completed. The receive function is not
  /// called after this returns. A worker does not wait, since it may be the one to complete those
  /// calls; it must not be inside a delivery of this very socket.
  virtual void CloseBlocking() = 0;

 protected:
  virtual ~UdpSocketWrapper() = default;
};

inline void UdpSocketCloser::operator()(UdpSocketWrapper* socket) const { socket->CloseBlocking(); }

}  // namespace kavrel
