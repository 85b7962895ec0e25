// Owns the engine's channels, hands out their numbers and keeps each alive while it is in use.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/usage_gate.h"
#include "platform/critical_section.h"

namespace kavrel::engine {

class Channel;
struct EngineServices;

/// A channel that cannot be deleted while this exists, or none.
class ScopedChannel {
 public:
  ScopedChannel() = default;
  ScopedChannel(UsageGate::Pass pass, Channel& channel)
      : _pass(std::move(pass)), _channel(&channel) {}

  explicit operator bool() const { return _pass != nullptr; }
  Channel& operator*() const { return *_channel; }
  Channel* operator->() const { return _channel; }

 private:
  UsageGate::Pass _pass;
  Channel* _channel = nullptr;
};

/// Any thread may call. A look-up never blocks, so it is safe on the audio threads and in a
/// callback of a thread that already holds a channel.
class ChannelManager {
 public:
  static constexpr int kMaxNumOfChannels = 32;

  ChannelManager();
  ~ChannelManager();

  /// Makes a channel with the lowest free number. Look-ups find it only once it is ready. A
  /// failure is recorded as the last error.
  [[nodiscard]] std::optional<int> CreateChannel(const EngineServices& engine);

  /// Hides the channel, waits for those who hold it, and deletes it. False if there is none. The
  /// caller must not hold it.
  [[nodiscard]] bool DestroyChannel(int number);

  [[nodiscard]] ScopedChannel Find(int number);

  /// In ascending order.
  std::vector<int> GetChannelIds() const;

  /// Calls `visit(Channel&)` in ascending order, holding one channel at a time.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    for (int number = 0; number < kMaxNumOfChannels; ++number) {
      if (const ScopedChannel channel = Find(number)) visit(*channel);
    }
  }

  bool AnySending();
  bool AnyPlaying();

 private:
  struct Slot {
    bool taken = false;  ///< From the start of creation to the end of deletion; under `_lock`.
    UsageGate gate;      ///< Open while the channel can be found.
    std::unique_ptr<Channel> channel;  ///< Changes only while the gate is closed and empty.
  };

  std::optional<int> TakeLowestFreeNumber();
  void FreeNumber(int number);

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::array<Slot, kMaxNumOfChannels> _slots;
};

}  // namespace kavrel::engine
