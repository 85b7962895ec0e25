// Choosing sound devices and reading the CPU load. See orvane/engine.h for the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// The size of a buffer that receives a device's name or GUID.
inline constexpr int kDeviceNameSize = 128;

/// In place of a device index: the devices that Windows has chosen.
enum DefaultDeviceIndex : int {
  kSystemCommunicationDevice = -1,
  kSystemDefaultDevice = -2,
};

/// The system interface through which sound devices are reached.
enum DeviceLayer : int {
  kLayerPlatformDefault = 0,  ///< Core Audio where it works, else Wave.
  kLayerWindowsWave = 1,
  kLayerWindowsCore = 2,
  kLayerLinuxAlsa = 3,  ///< This and the next are accepted, but Init() finds no device for them.
  kLayerReserved = 4,
};

/// The side of a stereo microphone that is used.
enum MicrophoneSide : int {
  kMicrophoneLeft = 0,
  kMicrophoneRight = 1,
  kMicrophoneBoth = 2,
};

class OrvHardware : public OrvInterface {
 public:
  static OrvHardware* GetInterface(Orvane* engine);

  /// Counts the microphones.
  [[nodiscard]] virtual int GetNumOfRecordingDevices(int& devices) = 0;
  /// Counts the speakers.
  [[nodiscard]] virtual int GetNumOfPlayoutDevices(int& devices) = 0;

  /// Reads the UTF-8 name of microphone `index` (or kSystemCommunicationDevice) and, unless
  /// `guidUTF8` is null, its GUID.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_DEVICE_NAME_ERROR.
  [[nodiscard]] virtual int GetRecordingDeviceName(int index, char nameUTF8[kDeviceNameSize],
                                                   char guidUTF8[kDeviceNameSize] = nullptr) = 0;
  /// The same for a speaker.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_DEVICE_NAME_ERROR.
  [[nodiscard]] virtual int GetPlayoutDeviceName(int index, char nameUTF8[kDeviceNameSize],
                                                 char guidUTF8[kDeviceNameSize] = nullptr) = 0;

  /// Finds out whether the chosen microphone can be opened.
  /// Errors: ORV_RECORDING_DEVICE_ERROR.
  [[nodiscard]] virtual int GetRecordingDeviceStatus(bool& isAvailable) = 0;
  /// Finds out whether the chosen speaker can be opened.
  /// Errors: ORV_PLAYOUT_DEVICE_ERROR.
  [[nodiscard]] virtual int GetPlayoutDeviceStatus(bool& isAvailable) = 0;

  /// Chooses the microphone by index or DefaultDeviceIndex, and its MicrophoneSide. A running
  /// recording moves to it. After a failure recording stays stopped until a channel starts anew.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_AUDIO_DEVICE_MODULE_ERROR.
  [[nodiscard]] virtual int SetRecordingDevice(int index,
                                               int recordingChannel = kMicrophoneBoth) = 0;
  /// Chooses the speaker in the same way.
  /// Errors: ORV_AUDIO_DEVICE_MODULE_ERROR, ORV_AUDIO_SETUP_FAILED.
  [[nodiscard]] virtual int SetPlayoutDevice(int index) = 0;

  /// Chooses the DeviceLayer. Only before Init().
  /// Errors: ORV_ALREADY_INITIALIZED, ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int SetAudioDeviceLayer(int audioLayer) = 0;
  /// Reads the DeviceLayer in use, or the chosen one while there is no device module. Works before
  /// Init().
  /// Errors: ORV_AUDIO_LAYER_ERROR.
  [[nodiscard]] virtual int GetAudioDeviceLayer(int& audioLayer) = 0;

  /// Reads the share of time, in percent, that the device's audio thread is busy.
  /// Errors: ORV_CPU_LOAD_ERROR.
  [[nodiscard]] virtual int GetCPULoad(int& loadPercent) = 0;
  /// Reads the load of the whole machine in percent. The first figure takes about a second.
  /// Errors: ORV_CPU_LOAD_ERROR, ORV_NOT_SUPPORTED.
  [[nodiscard]] virtual int GetSystemCPULoad(int& loadPercent) = 0;

  /// These four always fail, the last even before Init().
  /// Errors: ORV_NOT_SUPPORTED.
  [[nodiscard]] virtual int ResetAudioDevice() = 0;
  [[nodiscard]] virtual int AudioDeviceControl(unsigned int par1, unsigned int par2,
                                               unsigned int par3) = 0;
  [[nodiscard]] virtual int SetLoudspeakerStatus(bool enable) = 0;
  [[nodiscard]] virtual int GetLoudspeakerStatus(bool& enabled) = 0;

 protected:
  ~OrvHardware() override = default;
};

}  // namespace kavrel
