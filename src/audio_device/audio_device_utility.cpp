#include "audio_device/audio_device_utility.h"

namespace kavrel {

AudioDeviceUtility::AudioDeviceUtility(int32_t id, const char* className)
    : _trace(kTraceAudioDevice, id), _className(className) {
  _trace.Memory("kavrel::%s::%s created", _className, _className);
}

AudioDeviceUtility::~AudioDeviceUtility() {
  _trace.Memory("kavrel::%s::~%s destroyed", _className, _className);
}

int32_t AudioDeviceUtility::Init() {
  _trace.ModuleCall("kavrel::%s::Init", _className);
  if (const std::string system = DescribeSystem(); !system.empty()) {
    _trace.StateInfo("  OS info: %s", system.c_str());
  }
  return 0;
}

}  // namespace kavrel
