// The socket server and its sockets, over loopback.

#include <winsock2.h>

#include <array>
#include <random>
#include <thread>

#include "fixtures.h"

namespace kavrel::base {
namespace {

using State = NetSocket::State;
using Option = NetSocket::Option;

constexpr std::array<uint8_t, 3> kGreeting = {1, 2, 3};

class Sockets : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free one, so the real address has to be read back.
    ASSERT_EQ(_listener->Bind({kLoopback, 0}), 0);
    ASSERT_EQ(_listener->Listen(8), 0);
    _address = _listener->LocalAddress();
  }

  /// The other end of a client that has begun to connect.
  std::unique_ptr<NetSocket> Accept(const NetSocket& client) {
    EXPECT_TRUE(
        PumpUntil([&] { return _listener.reads > 0 && client.ConnState() == State::kConnected; }));
    // Reset so that the next call waits for a new signal and not for this one.
    _listener.reads = 0;
    NetAddress peer;
    auto accepted = _listener->Accept(&peer);
    EXPECT_EQ(peer, client.LocalAddress());
    return accepted;
  }

  Watched _listener;
  NetAddress _address;
};

TEST_F(Sockets, AMegabyteArrivesIntactAndTheCloseComesAfterTheLastByte) {
  std::vector<uint8_t> data(1 << 20);
  std::generate(data.begin(), data.end(), std::mt19937(1));
  Watched client;
  // Far smaller than the data, so that Send has to refuse some of it and sending must resume on
  // later write signals.
  ASSERT_EQ(client->SetOption(Option::kSendBuffer, 32768), 0);
  std::span<const uint8_t> unsent = data;
  client.onWrite = [&] {
    while (!unsent.empty()) {
      const int sent = client->Send(unsent.first(std::min<size_t>(unsent.size(), 10000)));
      // Nothing more fits for now. What is left stays in unsent until the next write signal.
      if (sent < 0) return;
      unsent = unsent.subspan(sent);
    }
    // Closes right after the last Send, while data may still be on its way. The receiver must get
    // all of it before its own close signal.
    EXPECT_EQ(client->Close(), 0);
  };
  ASSERT_EQ(client->Connect(_address), 0);
  ASSERT_TRUE(PumpUntil([&] { return _listener.reads > 0; }));

  Watched server(_listener->Accept(nullptr));
  std::vector<uint8_t> received;
  std::array<uint8_t, 3000> buffer;
  server.onRead = [&] {
    // Reads once per signal and at most 3000 bytes, so the server must signal again as long as
    // data is left.
    const int count = server->Recv(buffer);
    if (count > 0) received.insert(received.end(), buffer.begin(), buffer.begin() + count);
  };
  // Checked at the moment of the close, since a later check could not tell whether the last bytes
  // came before it.
  server.onClose = [&] { EXPECT_EQ(received.size(), data.size()); };
  ASSERT_TRUE(PumpUntil([&] { return server.closeError.has_value(); }));
  EXPECT_TRUE(received == data);
  EXPECT_EQ(server.closeError, 0);
  EXPECT_EQ(server->ConnState(), State::kClosed);
  EXPECT_EQ(server->Recv(buffer), -1);
  EXPECT_EQ(server->LastError(), WSAEWOULDBLOCK);
}

TEST_F(Sockets, TheCloseWaitsForUnreadData) {
  const auto client = MainThread().SocketServer().CreateSocket(SocketType::kStream);
  ASSERT_EQ(client->Connect(_address), 0);
  EXPECT_EQ(client->ConnState(), State::kConnected);
  Watched server(Accept(*client));
  ASSERT_EQ(client->Send(kGreeting), 3);
  EXPECT_EQ(client->Close(), 0);
  ASSERT_TRUE(PumpUntil([&] { return server.reads > 0; }));
  // Time enough for a second read signal or the close, neither of which may come while the three
  // bytes are unread.
  MainThread().Pump(30);
  EXPECT_EQ(server.reads, 1);
  EXPECT_FALSE(server.closeError);

  std::array<uint8_t, 3> buffer;
  EXPECT_EQ(server->Recv(buffer), 3);
  EXPECT_TRUE(PumpUntil([&] { return server.closeError == 0; }));
}

TEST_F(Sockets, ConnectsByName) {
  Watched client;
  const NetAddress named("localhost", _address.Port());
  EXPECT_TRUE(named.NeedsResolve());
  ASSERT_EQ(client->Connect(named), 0);
  // The name is looked up in the background, so Connect succeeds before there is a connection, and
  // a second call meanwhile is refused.
  EXPECT_EQ(client->ConnState(), State::kConnecting);
  EXPECT_EQ(client->Connect(named), -1);
  EXPECT_EQ(client->LastError(), WSAEALREADY);
  EXPECT_NE(Accept(*client.socket), nullptr);
  EXPECT_EQ(client.connects, 1);
  EXPECT_EQ(client->RemoteAddress(), _address);
}

TEST_F(Sockets, ClosingDuringALookupAbandonsIt) {
  const size_t threads = ThreadRegistry::ThreadCount();
  Watched client;
  // The second round connects the same socket again, possibly while the first abandoned lookup is
  // still running.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(client->Connect({"localhost", _address.Port()}), 0);
    EXPECT_EQ(client->Close(), 0);
  }
  // Lookup threads count as threads, so an equal count means that both have ended and no late
  // result can follow.
  ASSERT_TRUE(PumpUntil([&] { return ThreadRegistry::ThreadCount() == threads; }));
  EXPECT_EQ(client->ConnState(), State::kClosed);
  EXPECT_EQ(client.connects + _listener.reads, 0);
}

TEST_F(Sockets, ARefusedConnectIsSignalledAsAClose) {
  Watched deaf;
  // Bound, so that the port is its own, but never listening, so that a connect to it is refused.
  ASSERT_EQ(deaf->Bind({kLoopback, 0}), 0);
  Watched client;
  ASSERT_EQ(client->Connect(deaf->LocalAddress()), 0);
  ASSERT_TRUE(PumpUntil([&] { return client.closeError.has_value(); }));
  EXPECT_EQ(client.closeError, WSAECONNREFUSED);
  EXPECT_EQ(client.connects, 0);
}

TEST_F(Sockets, AHandlerMayCloseItsOwnSocketAndOthers) {
  std::array<Watched, 3> clients;
  std::vector<std::unique_ptr<NetSocket>> accepted;
  for (Watched& client : clients) {
    ASSERT_EQ(client->Connect(_address), 0);
    accepted.push_back(Accept(*client.socket));
  }
  // Data and a close wait for each of them before the server looks again.
  for (Watched& client : clients) {
    ASSERT_EQ(client->Send(kGreeting), 3);
    EXPECT_EQ(client->Close(), 0);
  }
  Watched first(std::move(accepted[0]));
  Watched second(std::move(accepted[1]));
  Watched third(std::move(accepted[2]));
  // All three sockets have data waiting, so the server may have noted events for the second one
  // too. Closing it here must not leave the server working with a closed socket.
  first.onRead = [&] {
    EXPECT_EQ(first->Close(), 0);
    EXPECT_EQ(_listener->Close(), 0);
    EXPECT_EQ(second->Close(), 0);
  };
  third.onRead = [&] {
    EXPECT_EQ(third->Close(), 0);
    // Starts the count again, so that a write signal arriving after the close shows up.
    third.writes = 0;
  };
  ASSERT_TRUE(PumpUntil([&] { return first.reads > 0 && third.reads > 0; }));
  MainThread().Pump(20);
  // Both counts are above 0 here, so a sum of 2 means one read signal each.
  EXPECT_EQ(first.reads + third.reads, 2);
  EXPECT_EQ(third.writes, 0);
  EXPECT_FALSE(first.closeError || second.closeError || third.closeError);
}

TEST_F(Sockets, AHandlerThatAcceptsEverybodyIsCalledAgain) {
  size_t accepted = 0;
  // Accepts until there is nobody left, so the last call fails. The second client shows that the
  // failure does not stop further signals.
  _listener.onRead = [&] {
    while (_listener->Accept(nullptr)) ++accepted;
  };
  std::array<Watched, 2> clients;
  for (size_t i = 0; i < clients.size(); ++i) {
    ASSERT_EQ(clients[i]->Connect(_address), 0);
    ASSERT_TRUE(PumpUntil([&] { return accepted == i + 1; }));
  }
}

TEST_F(Sockets, DatagramsCarryTheirSenderAndOutliveAnError) {
  Watched sender(SocketType::kDatagram);
  Watched receiver(SocketType::kDatagram);
  ASSERT_EQ(sender->Bind({kLoopback, 0}) + receiver->Bind({kLoopback, 0}), 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sender->SendTo(kGreeting, receiver->LocalAddress()), 3);
  // With I/O processing off the wait may end but must not signal, although two datagrams have been
  // sent.
  EXPECT_TRUE(MainThread().SocketServer().Wait(20, false));
  EXPECT_EQ(receiver.reads, 0);

  std::array<uint8_t, 3> buffer{};
  NetAddress from;
  ASSERT_TRUE(PumpUntil([&] { return receiver.reads == 1; }));
  // One byte is too small for the datagram of three. The call fails and the rest of that datagram
  // is lost, but the next one must still be signalled and arrive whole.
  EXPECT_EQ(receiver->RecvFrom(std::span(buffer).first(1), &from), -1);
  EXPECT_EQ(receiver->LastError(), WSAEMSGSIZE);
  ASSERT_TRUE(PumpUntil([&] { return receiver.reads == 2; }));
  EXPECT_EQ(receiver->RecvFrom(buffer, &from), 3);
  EXPECT_EQ(buffer, kGreeting);
  EXPECT_EQ(from, sender->LocalAddress());
}

TEST_F(Sockets, OptionsReadBack) {
  const std::tuple<SocketType, Option, int> cases[] = {
      {SocketType::kDatagram, Option::kDontFragment, 1},
      {SocketType::kDatagram, Option::kDontFragment, 0},
      {SocketType::kDatagram, Option::kReceiveBuffer, 40000},
      {SocketType::kStream, Option::kSendBuffer, 50000},
      {SocketType::kStream, Option::kNoDelay, 1}};
  for (const auto& [type, option, value] : cases) {
    Watched socket(type);
    int read = -1;
    EXPECT_EQ(socket->SetOption(option, value), 0);
    EXPECT_EQ(socket->GetOption(option, &read), 0);
    EXPECT_EQ(read, value) << static_cast<int>(option);
  }
  // An option number outside the known ones is refused.
  EXPECT_EQ(_listener->SetOption(Option{4}, 1), -1);
}

TEST(SocketServer, AWakeFromAnotherThreadEndsAnUnlimitedWait) {
  EventSocketServer server;
  EXPECT_TRUE(server.Wait(0, true));
  // The wake may come before the wait below has begun. It has to be remembered, or that wait would
  // never end.
  const std::jthread waker([&] { server.Wake(); });
  EXPECT_TRUE(server.Wait(kForever, true));
}

}  // namespace
}  // namespace kavrel::base
