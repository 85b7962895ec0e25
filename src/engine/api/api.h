// The pattern that every API call follows, said once: trace it, make sure the engine is
// initialised and stays so, find the channel, then do the work.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <memory>
#include <string_view>

#include "engine/channel/channel.h"
#include "engine/shared_data.h"

namespace kavrel::engine {

/// An API call's name, read from its trace up to the parenthesis, so that a call types it once.
class CallName {
 public:
  explicit CallName(std::string_view trace) {
    const std::string_view name = trace.substr(0, std::min(trace.find('('), _text.size() - 1));
    std::ranges::copy(name, _text.begin());
  }

  const char* Text() const { return _text.data(); }

 private:
  std::array<char, 48> _text{};
};

/// What an interface's implementation calls itself in its trace lines.
struct ApiNames {
  const char* release;  ///< As in "OrvCodecImpl::Release()".
  const char* constructed;
  const char* destroyed;
};

/// The base of an interface's implementation. An `action` returns the call's result.
template <typename Interface>
class Api : public Interface {
 public:
  ~Api() override { _trace.Memory("%s", _names.destroyed); }

  void AddReference() { ++_references; }

  int Release() final {
    _trace.ApiCall("%s::Release()", _names.release);
    int count = _references;
    do {
      if (count == 0) {
        _statistics.SetLastError(ORV_RELEASE_UNDERFLOW, kTraceWarning);
        return -1;
      }
    } while (!_references.compare_exchange_weak(count, count - 1));
    _trace.StateInfo("%s reference counter = %d", _names.release, count - 1);
    return count - 1;
  }

 protected:
  Api(SharedData& shared, const ApiNames& names)
      : _shared(shared), _trace(shared.trace), _statistics(shared.statistics), _names(names) {
    _trace.Memory("%s", _names.constructed);
  }

  /// Traces the call with its arguments, at the API level unless it carries the audio of every
  /// 10 ms, and gives its name to the helpers below.
  template <TraceLevel kLevel = kTraceApiCall>
  CallName TraceCall(const char* format, ...) const KAVREL_PRINTF(2, 3);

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
  int OnChannel(int channel, const CallName& call, Action&& action) const {
    const ScopedChannel found = _shared.channels.Find(channel);
    return found ? action(*found) : ChannelNotFound(call);
  }

  /// OnChannel for the few calls whose text for a missing channel is their own.
  template <typename Action>
  int OnChannel(int channel, const char* notFound, Action&& action) const {
    const ScopedChannel found = _shared.channels.Find(channel);
    return found ? action(*found) : _statistics.Fail(ORV_CHANNEL_NOT_FOUND, "%s", notFound);
  }

  /// WhenInitialized and OnChannel, for calls with nothing to check in between.
  template <typename Action>
  int WithChannel(int channel, const CallName& call, Action&& action) const {
    return WhenInitialized([&] { return OnChannel(channel, call, action); });
  }

  // A channel's two paths share many settings with the engine's two mixers. These run a generic
  // `action` on the mixer for kAllChannels, and otherwise on the channel's path.

  template <typename Action>
  int OnPlayer(int channel, const CallName& call, Action&& action) const {
    if (channel == kAllChannels) return action(_shared.outputMixer);
    return OnChannel(channel, call, [&](Channel& c) { return action(c.Playout()); });
  }

  template <typename Action>
  int WithPlayer(int channel, const CallName& call, Action&& action) const {
    return WhenInitialized([&] { return OnPlayer(channel, call, action); });
  }

  template <typename Action>
  int WithSender(int channel, const CallName& call, Action&& action) const {
    if (channel == kAllChannels)
      return WhenInitialized([&] { return action(_shared.transmitMixer); });
    return WithChannel(channel, call, [&](Channel& c) { return action(c.Send()); });
  }

  int ChannelNotFound(const CallName& call) const {
    return _statistics.Fail(ORV_CHANNEL_NOT_FOUND, "%s() failed to locate channel", call.Text());
  }

  /// Fails the call with the message "`call`() `why`".
  int Refuse(EngineError error, const CallName& call, const char* why) const {
    return _statistics.Fail(error, "%s() %s", call.Text(), why);
  }

  SharedData& _shared;
  const Tracer& _trace;
  Statistics& _statistics;

 private:
  const ApiNames _names;
  std::atomic<int> _references = 0;
};

template <typename Interface>
template <TraceLevel kLevel>
CallName Api<Interface>::TraceCall(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  AddTraceV(kLevel, kTraceVoice, _trace.Id(), format, args);
  va_end(args);
  return CallName(format);
}

template <typename Interface>
using ApiPtr = std::unique_ptr<Api<Interface>>;

/// Both ends included. False for NaN.
template <typename Number>
constexpr bool InRange(Number value, Number low, Number high) {
  return value >= low && value <= high;
}

constexpr bool IsPort(int port) { return InRange(port, 0, 65535); }

}  // namespace kavrel::engine
