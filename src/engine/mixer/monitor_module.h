// Gives its observer a call once a second on the process thread.
#pragma once

#include <cstdint>

#include "orvane/module.h"
#include "platform/tick_counter.h"

namespace kavrel::engine {

class MonitorObserver {
 public:
  virtual void OnPeriodicProcess() = 0;

 protected:
  virtual ~MonitorObserver() = default;
};

class MonitorModule : public Module {
 public:
  explicit MonitorModule(MonitorObserver& observer) : _observer(observer) {}

  [[nodiscard]] int32_t Version(char* /*version*/, uint32_t& /*remainingBufferInBytes*/,
                                uint32_t& /*position*/) const override {
    return 0;
  }
  int32_t ChangeUniqueId(int32_t /*id*/) override { return 0; }

  int32_t TimeUntilNextProcess() override {
    return static_cast<int32_t>(_lastProcessMs + kPeriodMs - TickCounter::NowMs());
  }

  [[nodiscard]] int32_t Process() override {
    _lastProcessMs = TickCounter::NowMs();
    _observer.OnPeriodicProcess();
    return 0;
  }

 private:
  static constexpr int64_t kPeriodMs = 1000;

  MonitorObserver& _observer;
  int64_t _lastProcessMs = TickCounter::NowMs();
};

}  // namespace kavrel::engine
