#include <array>

#include "engine/api/interfaces.h"
#include "engine/module_defaults.h"
#include "platform/cpu_monitor.h"
#include "platform/text.h"

namespace kavrel::engine {
namespace {

using Device = AudioDeviceModule;
static_assert(kDeviceNameSize == kAudioDeviceNameSize);

// The module counts in 16 bits, and takes 65535 for kSystemCommunicationDevice.
constexpr int kMaxDeviceIndex = 65534;

constexpr bool IsDeviceLayer(int layer) {
  return InRange<int>(layer, kLayerPlatformDefault, kLayerReserved);
}

/// Calls `select` with a WindowsDeviceType or a 16-bit index, whichever `index` stands for.
template <typename Select>
bool SelectDevice(int index, Select select) {
  if (index == kSystemCommunicationDevice || index == kSystemDefaultDevice) {
    return select(static_cast<Device::WindowsDeviceType>(index)) == 0;
  }
  return InRange(index, 0, kMaxDeviceIndex) && select(static_cast<uint16_t>(index)) == 0;
}

class OrvHardwareImpl final : public Api<OrvHardware> {
 public:
  explicit OrvHardwareImpl(SharedData& shared)
      : Api(shared, {"OrvHardwareImpl", "OrvHardwareImpl() - ctor", "~OrvHardwareImpl() - dtor"}) {
    if (_cpu) static_cast<void>(_cpu->CpuUsage());  // Starts the measurement.
  }

  [[nodiscard]] int GetNumOfRecordingDevices(int& devices) override {
    TraceCall("GetNumOfRecordingDevices(devices=?)");
    return CountDevices(&Device::RecordingDevices, devices);
  }

  [[nodiscard]] int GetNumOfPlayoutDevices(int& devices) override {
    TraceCall("GetNumOfPlayoutDevices(devices=?)");
    return CountDevices(&Device::PlayoutDevices, devices);
  }

  [[nodiscard]] int GetRecordingDeviceName(int index, char* nameUTF8, char* guidUTF8) override {
    return GetName(TraceCall("GetRecordingDeviceName(index=%d)", index),
                   &Device::RecordingDeviceName, index, nameUTF8, guidUTF8);
  }

  [[nodiscard]] int GetPlayoutDeviceName(int index, char* nameUTF8, char* guidUTF8) override {
    return GetName(TraceCall("GetPlayoutDeviceName(index=%d)", index), &Device::PlayoutDeviceName,
                   index, nameUTF8, guidUTF8);
  }

  [[nodiscard]] int GetRecordingDeviceStatus(bool& isAvailable) override {
    TraceCall("GetRecordingDeviceStatus()");
    return GetStatus(&Device::RecordingIsAvailable, ORV_RECORDING_DEVICE_ERROR, isAvailable);
  }

  [[nodiscard]] int GetPlayoutDeviceStatus(bool& isAvailable) override {
    TraceCall("GetPlayoutDeviceStatus()");
    return GetStatus(&Device::PlayoutIsAvailable, ORV_PLAYOUT_DEVICE_ERROR, isAvailable);
  }

  [[nodiscard]] int SetRecordingDevice(int index, int recordingChannel) override {
    const CallName call =
        TraceCall("SetRecordingDevice(index=%d, recordingChannel=%d)", index, recordingChannel);
    return Exclusively(
        [&] { return ChangeMicrophone(call, _shared.Device(), index, recordingChannel); });
  }

  [[nodiscard]] int SetPlayoutDevice(int index) override {
    const CallName call = TraceCall("SetPlayoutDevice(index=%d)", index);
    return Exclusively([&] { return ChangeSpeaker(call, _shared.Device(), index); });
  }

  [[nodiscard]] int SetAudioDeviceLayer(int audioLayer) override {
    TraceCall("SetAudioDeviceLayer(audioLayer=%d)", audioLayer);
    if (!_shared.Initialized() && !IsDeviceLayer(audioLayer)) {
      return _statistics.Fail(ORV_INVALID_ARGUMENT, "  invalid audio layer");
    }
    if (_shared.SetAudioLayer(static_cast<Device::AudioLayer>(audioLayer))) return 0;
    return _statistics.Fail(ORV_ALREADY_INITIALIZED);
  }

  [[nodiscard]] int GetAudioDeviceLayer(int& audioLayer) override {
    TraceCall("GetAudioDeviceLayer(devices=?)");
    const UsageGate::Pass pass = _shared.Enter();
    Device::AudioLayer layer = _shared.AudioLayer();
    if (const Device* device = _shared.DeviceIfAny(pass);
        device && device->ActiveAudioLayer(&layer) != 0) {
      return _statistics.Fail(ORV_AUDIO_LAYER_ERROR, "  Audio Device error");
    }
    if (!IsDeviceLayer(layer))
      return _statistics.Fail(ORV_AUDIO_LAYER_ERROR, "  unknown audio layer");
    audioLayer = layer;
    _trace.StateInfo("  Output: audioLayer=%d", audioLayer);
    return 0;
  }

  [[nodiscard]] int GetCPULoad(int& loadPercent) override {
    TraceCall("GetCPULoad()");
    return WhenInitialized([&] {
      uint16_t load = 0;
      return ReportLoad(_shared.Device().CPULoad(&load) == 0 ? load : -1, loadPercent);
    });
  }

  [[nodiscard]] int GetSystemCPULoad(int& loadPercent) override {
    TraceCall("GetSystemCPULoad(loadPercent=?)");
    return WhenInitialized([&] {
      return _cpu ? ReportLoad(_cpu->CpuUsage(), loadPercent)
                  : Unsupported("getting system CPU load");
    });
  }

  [[nodiscard]] int ResetAudioDevice() override {
    TraceCall("ResetAudioDevice()");
    return WhenInitialized([&] { return Unsupported("resetting sound device"); });
  }

  [[nodiscard]] int AudioDeviceControl(unsigned int par1, unsigned int par2,
                                       unsigned int par3) override {
    TraceCall("AudioDeviceControl(%u, %u, %u)", par1, par2, par3);
    return WhenInitialized([&] { return Unsupported("resetting sound device"); });
  }

  [[nodiscard]] int SetLoudspeakerStatus(bool enable) override {
    TraceCall("SetLoudspeakerStatus(enable=%i)", enable);
    return WhenInitialized([&] { return Unsupported("setting loudspeaker status"); });
  }

  [[nodiscard]] int GetLoudspeakerStatus(bool& /*enabled*/) override {
    TraceCall("GetLoudspeakerStatus()");
    return Unsupported("setting loudspeaker status");
  }

 private:
  int CountDevices(int16_t (Device::*count)(), int& devices) const {
    return WhenInitialized([&] {
      devices = (_shared.Device().*count)();
      _trace.StateInfo("  Output: devices=%d", devices);
      return 0;
    });
  }

  int GetName(const CallName& call, int32_t (Device::*query)(uint16_t, char*, char*), int index,
              char* nameUTF8, char* guidUTF8) const {
    return WhenInitialized([&] {
      if (!nameUTF8) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid argument");
      std::array<char, kDeviceNameSize> name{};
      std::array<char, kDeviceNameSize> guid{};
      if (!InRange<int>(index, kSystemCommunicationDevice, kMaxDeviceIndex) ||
          (_shared.Device().*query)(static_cast<uint16_t>(index), name.data(), guid.data()) != 0) {
        return Refuse(ORV_DEVICE_NAME_ERROR, call, "failed to get device name");
      }
      CopyTextCut({nameUTF8, kDeviceNameSize}, TextIn(name));
      _trace.StateInfo("  Output: strNameUTF8=%s", nameUTF8);
      if (guidUTF8) {
        CopyTextCut({guidUTF8, kDeviceNameSize}, TextIn(guid));
        _trace.StateInfo("  Output: strGuidUTF8=%s", guidUTF8);
      }
      return 0;
    });
  }

  // Without the API lock: an observer may ask after a device error, while a call that holds the
  // lock waits for it. The module keeps its trial opening apart from a channel's start.
  int GetStatus(int32_t (Device::*query)(bool*), EngineError error, bool& isAvailable) const {
    return WhenInitialized([&] {
      if ((_shared.Device().*query)(&isAvailable) != 0) {
        return _statistics.Fail(error, "  Audio Device error");
      }
      _trace.StateInfo("  Output: isAvailable = %d)", isAvailable);
      return 0;
    });
  }

  int ChangeMicrophone(const CallName& call, Device& device, int index, int side) const {
    const bool wasRecording = device.Recording();
    if (wasRecording) {
      _trace.DebugInfo("SetRecordingDevice() device is modified while recording is active...");
      if (device.StopRecording() == -1) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, call, "unable to stop recording");
      }
    }
    if (!InRange<int>(side, kMicrophoneLeft, kMicrophoneBoth)) {
      return Refuse(ORV_INVALID_ARGUMENT, call, "unknown recording channel");
    }
    if (!SelectDevice(index, [&](auto which) { return device.SetRecordingDevice(which); })) {
      return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, call, "unable to set the recording device");
    }
    if (device.InitMicrophone() == -1) {
      _statistics.Warn(ORV_MIC_ERROR, "SetRecordingDevice() cannot access microphone");
    }
    if (UseStereoRecordingIfAvailable(device) != 0) {
      _statistics.Warn(ORV_AUDIO_SETUP_FAILED,
                       "SetRecordingDevice() failed to set mono recording mode");
    }
    // Only now is it known to be stereo. A mono device refuses, and has no sides to choose from.
    // A mono device refuses, as said above.
    static_cast<void>(device.SetRecordingChannel(static_cast<Device::ChannelType>(side)));
    if (!wasRecording) return 0;
    _trace.DebugInfo("SetRecordingDevice() recording is now being restored...");
    return _shared.StartDeviceRecording(call.Text());
  }

  int ChangeSpeaker(const CallName& call, Device& device, int index) const {
    const bool wasPlaying = device.Playing();
    if (wasPlaying) {
      _trace.DebugInfo("SetPlayoutDevice() device is modified while playout is active...");
      if (device.StopPlayout() == -1) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, call, "unable to stop playout");
      }
    }
    if (!SelectDevice(index, [&](auto which) { return device.SetPlayoutDevice(which); })) {
      return Refuse(ORV_AUDIO_SETUP_FAILED, call, "unable to set the playout device");
    }
    if (device.InitSpeaker() == -1) {
      _statistics.Warn(ORV_SPEAKER_ERROR, "SetPlayoutDevice() cannot access speaker");
    }
    if (UseStereoPlayoutIfAvailable(device) != 0) {
      _statistics.Warn(ORV_AUDIO_SETUP_FAILED,
                       "SetPlayoutDevice() failed to set stereo playout mode");
    }
    if (!wasPlaying) return 0;
    _trace.DebugInfo("SetPlayoutDevice() playout is now being restored...");
    return _shared.StartDevicePlayout(call.Text());
  }

  int ReportLoad(int load, int& loadPercent) const {
    if (load < 0) return _statistics.Fail(ORV_CPU_LOAD_ERROR, "  error getting system CPU load");
    loadPercent = load;
    _trace.StateInfo("  Output: loadPercent = %d", loadPercent);
    return 0;
  }

  int Unsupported(const char* what) const {
    return _statistics.Fail(ORV_NOT_SUPPORTED, "  no support for %s", what);
  }

  const std::unique_ptr<CpuMonitor> _cpu = CpuMonitor::Create();
};

}  // namespace

ApiPtr<OrvHardware> MakeHardwareApi(SharedData& shared) {
  return std::make_unique<OrvHardwareImpl>(shared);
}

}  // namespace kavrel::engine
