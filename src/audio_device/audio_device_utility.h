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
  /// The qualified names that its traces give.
  struct Names {
    const char* constructor;
    const char* destructor;
    const char* init;
  };

  AudioDeviceUtility(int32_t id, const Names& names);

  /// In UTF-8; empty when nothing is known.
  virtual std::string DescribeSystem() const = 0;

 private:
  const Tracer _trace;
  const Names _names;
};

class AudioDeviceUtilityDummy final : public AudioDeviceUtility {
 public:
  explicit AudioDeviceUtilityDummy(int32_t id)
      : AudioDeviceUtility(id, {"kavrel::AudioDeviceUtilityDummy::AudioDeviceUtilityDummy",
                                "kavrel::AudioDeviceUtilityDummy::~AudioDeviceUtilityDummy",
                                "kavrel::AudioDeviceUtilityDummy::Init"}) {}

 private:
  std::string DescribeSystem() const override { return "Dummy"; }
};

}  // namespace kavrel
