// Describes the running Windows for the trace.
#pragma once

#include <windows.h>

#include <string>

#include "audio_device/audio_device_utility.h"

namespace kavrel {

/// "Microsoft Windows 7  Service Pack 1 (build 7601), 64-bit" and the like. Empty for a system
/// that is not of the NT family or is older than Windows 2000.
std::wstring BuildOSInfoText(const OSVERSIONINFOEXW& version, WORD processorArchitecture);

class AudioDeviceUtilityWindows final : public AudioDeviceUtility {
 public:
  explicit AudioDeviceUtilityWindows(int32_t id)
      : AudioDeviceUtility(id, {"kavrel::AudioDeviceUtilityWindows::AudioDeviceUtilityWindows",
                                "kavrel::AudioDeviceUtilityWindows::~AudioDeviceUtilityWindows",
                                "kavrel::AudioDeviceUtilityWindows::Init"}) {}

 private:
  std::string DescribeSystem() const override;
};

}  // namespace kavrel
