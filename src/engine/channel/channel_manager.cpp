/*
 * Hands out numbered slots to channels and guards each with a usage gate. Creation claims a number
 * under the lock, builds the channel and then opens the gate. Deletion runs the other way: it
 * closes the gate, waits for it to empty, deletes the channel and frees the number. Look-ups go
 * through the gate and do not take the lock.
 */
#include "engine/channel/channel_manager.h"

#include "engine/channel/channel.h"

namespace kavrel::engine {
namespace {

bool IsChannelNumber(int number) {
  return number >= 0 && number < ChannelManager::kMaxNumOfChannels;
}

}  // namespace

ChannelManager::ChannelManager() = default;
ChannelManager::~ChannelManager() = default;

std::optional<int> ChannelManager::CreateChannel(const EngineServices& engine) {
  const auto fail = [&](const char* why) {
    engine.statistics.Fail(ORV_CHANNEL_CREATION_FAILED, "CreateChannel() %s", why);
    return std::nullopt;
  };
  const std::optional<int> number = TakeLowestFreeNumber();
  if (!number) return fail("failed to allocate memory for channel");
  Slot& slot = _slots[*number];
  slot.channel = Channel::CreateChannel(*number, engine);
  if (!slot.channel) {
    FreeNumber(*number);
    return fail("failed to initialize channel. Destroying channel.");
  }
  // Opened last, so that a look-up cannot reach a channel whose initialization is still running or
  // has failed.
  slot.gate.Open();
  return number;
}

bool ChannelManager::DestroyChannel(int number) {
  if (!IsChannelNumber(number)) return false;
  Slot& slot = _slots[number];
  if (!slot.gate.Close()) return false;
  slot.gate.WaitUntilEmpty();
  slot.channel.reset();
  // Freed last: a number given out earlier could put a new channel in a slot whose old one is
  // still being deleted.
  FreeNumber(number);
  return true;
}

ScopedChannel ChannelManager::Find(int number) {
  if (!IsChannelNumber(number)) return {};
  Slot& slot = _slots[number];
  UsageGate::Pass pass = slot.gate.TryEnter();
  if (!pass) return {};
  return {std::move(pass), *slot.channel};
}

std::vector<int> ChannelManager::GetChannelIds() const {
  std::vector<int> numbers;
  for (int number = 0; number < kMaxNumOfChannels; ++number) {
    if (_slots[number].gate.IsOpen()) numbers.push_back(number);
  }
  return numbers;
}

bool ChannelManager::AnySending() {
  bool any = false;
  ForEach([&](const Channel& channel) { any = any || channel.Sending(); });
  return any;
}

bool ChannelManager::AnyPlaying() {
  bool any = false;
  ForEach([&](const Channel& channel) { any = any || channel.Playing(); });
  return any;
}

std::optional<int> ChannelManager::TakeLowestFreeNumber() {
  const ScopedLock lock(*_lock);
  for (int number = 0; number < kMaxNumOfChannels; ++number) {
    // The exchange leaves a taken slot as it was and claims the first free one. With 0 and 1 taken
    // and 2 free, it returns 2.
    if (!std::exchange(_slots[number].taken, true)) return number;
  }
  return std::nullopt;
}

void ChannelManager::FreeNumber(int number) {
  const ScopedLock lock(*_lock);
  _slots[number].taken = false;
}

}  // namespace kavrel::engine
