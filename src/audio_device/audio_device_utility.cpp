#include "audio_device/audio_device_utility.h"

namespace kavrel {

AudioDeviceUtility::AudioDeviceUtility(int32_t id, const Names& names)
    : _trace(kTraceAudioDevice, id), _names(names) {
  _trace.Memory("%s created", _names.constructor);
}

AudioDeviceUtility::~AudioDeviceUtility() { _trace.Memory("%s destroyed", _names.destructor); }

int32_t AudioDeviceUtility::Init() {
  _trace.ModuleCall("%s", _names.init);
  if (const std::string system = DescribeSystem(); !system.empty()) {
    _trace.StateInfo("  OS info: %s", system.c_str());
  }
  return 0;
}

}  // namespace kavrel
