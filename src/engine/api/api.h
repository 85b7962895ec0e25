// The pattern that every API call follows, said once: trace it, make sure the engine is
// initialised and stays so, find the channel, then do the work.
#pragma once

#include <atomic>
#include <memory>

#include "engine/channel/channel.h"
#include "engine/shared_data.h"

namespace kavrel::engine {

/// The base of an interface's implementation. An `action` returns the call's result.
template <typename Interface>
class Api : public Interface {
 public:
  ~Api() override { _trace.Memory("~%s() - dtor", _name); }

  void AddReference() { ++_references; }

  int Release() final {
    _trace.ApiCall("%s::Release()", _name);
    int count = _references;
    do {
      if (count == 0) {
        _statistics.SetLastError(ORV_RELEASE_UNDERFLOW, kTraceWarning);
        return -1;
      }
    } while (!_references.compare_exchange_weak(count, count - 1));
    _trace.StateInfo("%s reference counter = %d", _name, count - 1);
    return count - 1;
  }

 protected:
  Api(SharedData& shared, const char* name)
      : _shared(shared), _trace(shared.trace), _statistics(shared.statistics), _name(name) {
    _trace.Memory("%s() - ctor", _name);
  }

  /// Runs `action()` while Terminate is held off.
  template <typename Action>
  int WhenInitialized(Action&& action) const {
    const UsageGate::Pass pass = _shared.Enter();
    return pass ? action() : _statistics.Fail(ORV_NOT_INITIALIZED);
  }

  /// The same under the API lock, for calls that start or stop something.
  template <typename Action>
  int Exclusively(Action&& action) const {
    return WhenInitialized([&] {
      const ScopedLock lock(*_shared.apiLock);
      return action();
    });
  }

  /// Runs `action(Channel&)` while DeleteChannel is held off.
  template <typename Action>
  int OnChannel(int channel, const char* call, Action&& action) const {
    const ScopedChannel found = _shared.channels.Find(channel);
    return found ? action(*found) : ChannelNotFound(call);
  }

  /// WhenInitialized and OnChannel, for calls with nothing to check in between.
  template <typename Action>
  int WithChannel(int channel, const char* call, Action&& action) const {
    return WhenInitialized([&] { return OnChannel(channel, call, action); });
  }

  // A channel's two paths share many settings with the engine's two mixers. These run a generic
  // `action` on the mixer for kAllChannels, and otherwise on the channel's path.

  template <typename Action>
  int OnPlayer(int channel, const char* call, Action&& action) const {
    if (channel == kAllChannels) return action(_shared.outputMixer);
    return OnChannel(channel, call, [&](Channel& c) { return action(c.Playout()); });
  }

  template <typename Action>
  int WithPlayer(int channel, const char* call, Action&& action) const {
    return WhenInitialized([&] { return OnPlayer(channel, call, action); });
  }

  template <typename Action>
  int WithSender(int channel, const char* call, Action&& action) const {
    if (channel == kAllChannels)
      return WhenInitialized([&] { return action(_shared.transmitMixer); });
    return WithChannel(channel, call, [&](Channel& c) { return action(c.Send()); });
  }

  int ChannelNotFound(const char* call) const {
    return _statistics.Fail(ORV_CHANNEL_NOT_FOUND, "%s() failed to locate channel", call);
  }

  /// Fails the call with the message "`call`() `why`".
  int Refuse(EngineError error, const char* call, const char* why) const {
    return _statistics.Fail(error, "%s() %s", call, why);
  }

  SharedData& _shared;
  const Tracer& _trace;
  Statistics& _statistics;

 private:
  const char* const _name;
  std::atomic<int> _references = 0;
};

template <typename Interface>
using ApiPtr = std::unique_ptr<Api<Interface>>;

/// Both ends included. False for NaN.
template <typename Number>
constexpr bool InRange(Number value, Number low, Number high) {
  return value >= low && value <= high;
}

constexpr bool IsPort(int port) { return InRange(port, 0, 65535); }

}  // namespace kavrel::engine
