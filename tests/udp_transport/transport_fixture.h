// What the UDP transport's tests share: transports on loopback ports, and a plain socket as peer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/owned.h"
#include "support/ports.h"
#include "udp_transport/socket/winsock_support.h"
#include "udp_transport/udp_transport.h"

namespace kavrel::test {

using TransportPtr = Owned<UdpTransport, &UdpTransport::Destroy>;

TransportPtr MakeTransport(uint8_t workers = 1);
SocketAddress AddressOf(const char* ip, uint16_t port);

int SendRtp(UdpTransport& transport, std::string_view payload);
int SendRtcp(UdpTransport& transport, std::string_view payload);

/// A bound socket that only sends. Port 0 lets the system choose.
class PlainSocket {
 public:
  explicit PlainSocket(const char* ip = kLoopback, uint16_t port = 0);
  ~PlainSocket();
  PlainSocket(const PlainSocket&) = delete;
  PlainSocket& operator=(const PlainSocket&) = delete;

  /// 0 if the socket could not be bound.
  uint16_t Port() const { return _port; }
  void Send(std::string payload, uint16_t port, const char* ip = kLoopback) const;

 private:
  SOCKET _socket = INVALID_SOCKET;
  uint16_t _port = 0;
};

struct Datagram {
  bool rtcp = false;
  std::string payload;
  std::string fromIp;
  uint16_t fromPort = 0;
};

/// A transport that queues what it receives.
class Station : public UdpPacketReceiver {
 public:
  explicit Station(uint8_t workers = 1) : transport(MakeTransport(workers)) {}
  ~Station() override {
    // Deliveries use `transport`, which reset() clears before it destroys.
    if (transport) UdpTransport::Destroy(transport.get());
    static_cast<void>(transport.release());
  }

  /// Binds `port` and the one above it, and starts receiving.
  void Listen(const char* ip = kLoopback, uint32_t buffers = 8);
  /// Waits for the next datagram; fails the test if none comes.
  Datagram Next();
  size_t Queued() const;

  UdpTransport* operator->() const { return transport.get(); }
  UdpTransport& operator*() const { return *transport; }

  const uint16_t port = FreePortPair();
  /// Runs on the worker before a datagram is queued. Set it before Listen.
  std::function<void(const Datagram&)> onDatagram;
  TransportPtr transport;

 private:
  void IncomingRTPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                         uint16_t fromPort) override;
  void IncomingRTCPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                          uint16_t fromPort) override;
  void Take(Datagram datagram);

  mutable std::mutex _mutex;
  std::condition_variable _arrived;
  std::deque<Datagram> _queue;
};

/// The error of an operation that must have failed; kUdpNoError if it did not return -1.
inline UdpTransport::ErrorCode ErrorOf(const Station& station, int result) {
  return result == -1 ? station->LastError() : UdpTransport::kUdpNoError;
}

/// The kernel handles open in the process, which only the stand-in can count: 0 on Windows.
int OpenHandles();

}  // namespace kavrel::test
