// A Winsock program with nothing of ours in it, which shows Wine breaking a promise that the UDP
// transport relies on: every overlapped call that was accepted (it returned 0, or failed with
// WSA_IO_PENDING) queues one completion on the socket's completion port, also when the socket is
// closed under it. As the churn test does, a socket on loopback sends to itself, answers every
// datagram from its completion workers and is closed in mid-traffic; a new socket at once binds the
// same port and carries on, and only then is the closed one waited for, up to a deadline. Under
// Wine one receive of a closed socket now and then never completes.
//
// close_with_pending_calls [ROUNDS [WORKERS]]: exits 0 if every completion came, 1 if one did not.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kReceives = 8;
constexpr int kPingsPerRound = 8;
constexpr int kDeliveriesPerRound = 32;
constexpr auto kPatience = std::chrono::seconds(20);

struct Call {
  OVERLAPPED overlapped{};
  bool receive = true;
  std::array<char, 1500> buffer{};
  WSABUF descriptor{static_cast<ULONG>(buffer.size()), buffer.data()};
  sockaddr_in peer{};
  INT peerSize = sizeof(peer);
  DWORD flags = 0;
};

// One socket and the calls that it has outstanding, guarded by `mutex`.
struct Station {
  std::mutex mutex;
  std::condition_variable changed;
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in self{};
  int outstanding = 0;
  int outstandingReceives = 0;
  int delivered = 0;

  // Needs `mutex`. Takes `call` on success.
  bool Post(Call* call) {
    if (socket == INVALID_SOCKET) return false;
    call->overlapped = {};
    int result = 0;
    if (call->receive) {
      call->peerSize = sizeof(call->peer);
      call->flags = 0;
      call->descriptor.len = static_cast<ULONG>(call->buffer.size());
      result = WSARecvFrom(socket, &call->descriptor, 1, nullptr, &call->flags,
                           reinterpret_cast<sockaddr*>(&call->peer), &call->peerSize,
                           &call->overlapped, nullptr);
    } else {
      result = WSASendTo(socket, &call->descriptor, 1, nullptr, 0,
                         reinterpret_cast<const sockaddr*>(&self), sizeof(self), &call->overlapped,
                         nullptr);
    }
    if (result != 0 && WSAGetLastError() != WSA_IO_PENDING) return false;
    ++outstanding;
    outstandingReceives += call->receive;
    return true;
  }

  bool Send(const char* text) {
    auto call = std::make_unique<Call>();
    call->receive = false;
    call->descriptor.len = static_cast<ULONG>(std::snprintf(call->buffer.data(), 64, "%s", text));
    const std::lock_guard lock(mutex);
    return Post(call.get()) && call.release();
  }
};

// Each completion: an answer to a datagram, a new receive, and the count brought down.
void Work(HANDLE port) {
  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
    if (overlapped == nullptr) return;  // told to stop
    auto* const station = reinterpret_cast<Station*>(key);
    std::unique_ptr<Call> call(reinterpret_cast<Call*>(overlapped));
    const bool receive = call->receive;
    if (ok && receive && bytes > 0) station->Send("answer");
    const std::lock_guard lock(station->mutex);
    if (ok && receive) {
      ++station->delivered;
      if (station->Post(call.get())) static_cast<void>(call.release());
    }
    --station->outstanding;
    station->outstandingReceives -= receive;
    station->changed.notify_all();
  }
}

// Sets `station` up on the port of `previous`, if any, lets it talk to itself and closes it.
void Round(HANDLE port, int round, Station& station, const Station* previous) {
  station.socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  station.self.sin_family = AF_INET;
  station.self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (previous) station.self.sin_port = previous->self.sin_port;
  int size = sizeof(station.self);
  if (station.socket == INVALID_SOCKET ||
      bind(station.socket, reinterpret_cast<sockaddr*>(&station.self), size) != 0 ||
      getsockname(station.socket, reinterpret_cast<sockaddr*>(&station.self), &size) != 0 ||
      CreateIoCompletionPort(reinterpret_cast<HANDLE>(station.socket), port,
                             reinterpret_cast<ULONG_PTR>(&station), 0) == nullptr) {
    // Under Wine the closed socket can also keep its port for a while (WSAEADDRINUSE, 10048).
    std::printf("round %d: the socket could not be set up (%d)\n", round, WSAGetLastError());
    std::fflush(stdout);
    std::_Exit(1);  // the workers still know the previous station
  }
  {
    const std::lock_guard lock(station.mutex);
    for (int i = 0; i < kReceives; ++i) {
      auto call = std::make_unique<Call>();
      if (station.Post(call.get())) static_cast<void>(call.release());
    }
  }
  for (int i = 0; i < kPingsPerRound; ++i) station.Send("ping");

  std::unique_lock lock(station.mutex);
  if (!station.changed.wait_for(lock, kPatience,
                                [&] { return station.delivered >= kDeliveriesPerRound; })) {
    std::printf("round %d: only %d datagrams arrived\n", round, station.delivered);
  }
  // Closed in mid-traffic: the workers are answering and posting receives.
  closesocket(station.socket);
  station.socket = INVALID_SOCKET;
}

// Waits for the calls of a closed station.
bool Drain(Station& station, int round) {
  std::unique_lock lock(station.mutex);
  if (station.changed.wait_for(lock, kPatience, [&] { return station.outstanding == 0; })) {
    return true;
  }
  std::printf("round %d: %d calls (%d of them receives) never completed after the close\n", round,
              station.outstanding, station.outstandingReceives);
  std::fflush(stdout);
  std::_Exit(1);  // the workers still know the station
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int workers = argc > 2 ? std::atoi(argv[2]) : 4;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) threads.emplace_back(Work, port);
  // The workers may be left knowing a station, so stations are freed only once drained.
  std::unique_ptr<Station> previous;
  for (int round = 0; round < rounds; ++round) {
    auto station = std::make_unique<Station>();
    Round(port, round, *station, previous.get());
    if (previous && !Drain(*previous, round)) return 1;
    previous = std::move(station);
  }
  if (previous && !Drain(*previous, rounds)) return 1;
  for (size_t i = 0; i < threads.size(); ++i) PostQueuedCompletionStatus(port, 0, 0, nullptr);
  for (auto& thread : threads) thread.join();
  std::printf("%d rounds, every completion came\n", rounds);
  return 0;
}
