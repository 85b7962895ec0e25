// The companion of every platform device: describes the operating system in the trace, which is
// the first thing that a reader of a customer's trace wants to know.
#pragma once

#include <cstdint>
#include <string>

#include "platform/trace.h"

namespace kavrel {

class AudioDeviceUtility {
 public:
  AudioDeviceUtility(const AudioDeviceUtility&) = delete;
  AudioDeviceUtility& operator=(const AudioDeviceUtility&) = delete;
  virtual ~AudioDeviceUtility();

  /// Always 0.
  int32_t Init();

 protected:
  AudioDeviceUtility(int32_t id, const char* className);

  /// In UTF-8; empty when nothing is known.
  virtual std::string DescribeSystem() const = 0;

 private:
  const Tracer _trace;
  const char* const _className;
};

class AudioDeviceUtilityDummy final : public AudioDeviceUtility {
 public:
  explicit AudioDeviceUtilityDummy(int32_t id)
      : AudioDeviceUtility(id, "AudioDeviceUtilityDummy") {}

 private:
  std::string DescribeSystem() const override { return "Dummy"; }
};

}  // namespace kavrel
