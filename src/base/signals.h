// Signals and slots. A signal calls member functions of its receivers, and either side may be
// destroyed at any time, also from inside a call. A signal and its receivers belong to one thread.
#pragma once

#include <list>
#include <memory>
#include <set>

namespace kavrel::base {

class SignalBase;

/// The base of every receiver.
class SlotOwner {
 public:
  SlotOwner() = default;
  SlotOwner(const SlotOwner&) = delete;
  SlotOwner& operator=(const SlotOwner&) = delete;
  virtual ~SlotOwner() { DisconnectFromSignals(); }

  void DisconnectFromSignals();

 private:
  friend class SignalBase;
  std::set<SignalBase*> _signals;
};

class SignalConnection {
 public:
  virtual ~SignalConnection() = default;

  virtual SlotOwner* Target() const = 0;
  virtual std::unique_ptr<SignalConnection> CloneFor(SlotOwner* receiver) const = 0;
};

/// All of a signal that does not depend on its arguments.
class SignalBase {
 public:
  SignalBase(const SignalBase&) = delete;
  SignalBase& operator=(const SignalBase&) = delete;

  void DisconnectTarget(SlotOwner* receiver);
  void DisconnectAll();

  /// Connects `copy` wherever `original` is connected. The two must be of the same class.
  void DuplicateTarget(const SlotOwner* original, SlotOwner* copy);

 protected:
  using Connections = std::list<std::unique_ptr<SignalConnection>>;

  /// A pass over the connections that survives the removal of any of them, and of the signal.
  class Emission {
   public:
    explicit Emission(SignalBase& signal);
    Emission(const Emission&) = delete;
    Emission& operator=(const Emission&) = delete;
    ~Emission();

    /// Null at the end.
    SignalConnection* Next();

   private:
    friend class SignalBase;
    SignalBase* _signal;  ///< Null once it has been destroyed.
    Connections::iterator _next;
  };

  SignalBase() = default;
  ~SignalBase();

  void Add(std::unique_ptr<SignalConnection> connection);

 private:
  Connections _connections;
  std::list<Emission*> _emissions;  ///< Those in progress: a receiver may emit again.
};

template <typename... Args>
class Signal : public SignalBase {
 public:
  template <typename Receiver>
  void Connect(Receiver* receiver, void (Receiver::*method)(Args...)) {
    Add(std::make_unique<MemberConnection<Receiver>>(receiver, method));
  }

  /// Calls the receivers in the order of their connection.
  void Emit(Args... args) {
    Emission emission(*this);
    while (SignalConnection* const connection = emission.Next()) {
      static_cast<Connection*>(connection)->Emit(args...);
    }
  }

 private:
  class Connection : public SignalConnection {
   public:
    virtual void Emit(Args... args) = 0;
  };

  template <typename Receiver>
  class MemberConnection final : public Connection {
   public:
    using Method = void (Receiver::*)(Args...);

    MemberConnection(Receiver* receiver, Method method)
        : _receiver(receiver), _target(receiver), _method(method) {}

    SlotOwner* Target() const override { return _target; }
    void Emit(Args... args) override { (_receiver->*_method)(args...); }
    std::unique_ptr<SignalConnection> CloneFor(SlotOwner* receiver) const override {
      return std::make_unique<MemberConnection>(static_cast<Receiver*>(receiver), _method);
    }

   private:
    Receiver* const _receiver;
    SlotOwner* const _target;  ///< Still needed when the rest of the receiver has been destroyed.
    const Method _method;
  };
};

}  // namespace kavrel::base
