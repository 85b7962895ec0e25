/*
 * Carries datagrams from the transport's worker thread to the test thread. The transport's
 * callbacks turn each packet into a Datagram and put it in a queue under a mutex, and Next takes
 * it out on the test thread, waiting if there is none. PlainSocket goes straight to Winsock, so a
 * test can send without using the transport it checks.
 */
#include "transport_fixture.h"

#include <utility>

#ifndef _WIN32
#include "win32_control.h"
#endif

namespace kavrel::test {
namespace {

// Only a failing test waits this long, because Next returns as soon as a datagram is queued.
constexpr std::chrono::seconds kPatience{30};

std::string AsText(const int8_t* packet, int32_t length) {
  return {reinterpret_cast<const char*>(packet), static_cast<size_t>(length)};
}

}  // namespace

int OpenHandles() {
#ifdef _WIN32
  return 0;
#else
  return win32::OpenHandleCount();
#endif
}

TransportPtr MakeTransport(uint8_t workers) {
  return TransportPtr(UdpTransport::Create(0, workers));
}

// A colon marks IPv6, as in "::1". The text must be a valid address, as the parse result is
// unwrapped with no fallback.
SocketAddress AddressOf(const char* ip, uint16_t port) {
  const bool ipV6 = std::string_view(ip).find(':') != std::string_view::npos;
  return SocketAddress::Parse(ip, ipV6).value().WithPort(port);
}

int SendRtp(UdpTransport& transport, std::string_view payload) {
  return transport.SendPacket(0, payload.data(), static_cast<int>(payload.size()));
}

int SendRtcp(UdpTransport& transport, std::string_view payload) {
  return transport.SendRTCPPacket(0, payload.data(), static_cast<int>(payload.size()));
}

PlainSocket::PlainSocket(const char* ip, uint16_t port) {
  EXPECT_EQ(StartSocketLibrary(), 0);
  NativeAddress address(AddressOf(ip, port));
  _socket = WSASocketW(address.Get()->sa_family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                       WSA_FLAG_OVERLAPPED);
  int size = NativeAddress::kSize;
  // getsockname puts the port that the system chose into address. If either call fails, _port
  // stays 0, which callers read as not bound.
  if (bind(_socket, address.Get(), size) == 0 && getsockname(_socket, address.Get(), &size) == 0) {
    _port = address.ToSocketAddress().port;
  }
}

PlainSocket::~PlainSocket() { closesocket(_socket); }

void PlainSocket::Send(std::string payload, uint16_t port, const char* ip) const {
  WSABUF buffer = {static_cast<ULONG>(payload.size()), payload.data()};
  DWORD sent = 0;
  EXPECT_EQ(WSASendTo(_socket, &buffer, 1, &sent, 0, NativeAddress(AddressOf(ip, port)).Get(),
                      NativeAddress::kSize, nullptr, nullptr),
            0);
}

void Station::Listen(const char* ip, uint32_t buffers) {
  ASSERT_EQ(transport->InitializeReceiveSockets(this, port, ip), 0);
  ASSERT_EQ(transport->StartReceiving(buffers), 0);
}

Datagram Station::Next() {
  std::unique_lock lock(_mutex);
  if (!_arrived.wait_for(lock, kPatience, [this] { return !_queue.empty(); })) {
    ADD_FAILURE() << "no datagram arrived";
    return {};
  }
  Datagram datagram = std::move(_queue.front());
  _queue.pop_front();
  return datagram;
}

size_t Station::Queued() const {
  const std::lock_guard lock(_mutex);
  return _queue.size();
}

void Station::IncomingRTPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                                uint16_t fromPort) {
  Take({false, AsText(packet, length), fromIP, fromPort});
}

void Station::IncomingRTCPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                                 uint16_t fromPort) {
  Take({true, AsText(packet, length), fromIP, fromPort});
}

void Station::Take(Datagram datagram) {
  // Runs before the lock is taken, so the callback may call Queued, and the test sees the datagram
  // only once the callback has returned.
  if (onDatagram) onDatagram(datagram);
  const std::lock_guard lock(_mutex);
  _queue.push_back(std::move(datagram));
  _arrived.notify_one();
}

}  // namespace kavrel::test
