// The engine behind the fourteen interfaces: what they share, and its life from Init to Terminate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/callback_slot.h"
#include "engine/channel/channel_manager.h"
#include "engine/device_callbacks.h"
#include "engine/mixer/output_mixer.h"
#include "engine/mixer/transmit_mixer.h"
#include "engine/modules.h"
#include "engine/statistics.h"
#include "engine/usage_gate.h"
#include "platform/process_thread.h"

namespace kavrel::engine {

/// An API call first takes a pass from Enter, which keeps the device and processing modules alive:
/// Terminate turns new calls away and waits for the passes. Calls that start or stop something then
/// take the API lock, and after that hold their channel.
class SharedData {
 public:
  /// Null if a part cannot be made.
  [[nodiscard]] static std::unique_ptr<SharedData> Create();
  ~SharedData();

  [[nodiscard]] int Init();
  void Terminate();

  // These fail, without a code, while the engine is initialised.
  [[nodiscard]] bool SetExternalDevice(AudioDeviceModule* device);
  [[nodiscard]] bool SetAudioLayer(AudioDeviceModule::AudioLayer layer);
  AudioDeviceModule::AudioLayer AudioLayer() const { return _audioLayer; }

  /// Null unless the engine is initialised.
  [[nodiscard]] UsageGate::Pass Enter() { return _initialized.TryEnter(); }
  bool Initialized() const { return _initialized.IsOpen(); }

  // For the holder of a pass.
  AudioDeviceModule& Device() const { return *_device; }
  AudioProcessing& Processing() const { return *_processing; }
  [[nodiscard]] std::optional<int> CreateChannel();

  /// For calls that also work before Init, when there is at most the application's module.
  AudioDeviceModule* DeviceIfAny(const UsageGate::Pass& pass) const {
    return pass ? _device : _externalDevice.load();
  }

  // With a pass and the API lock. The starts do nothing if the device runs or the application
  // stands in for it, and only trace a failure. The stops do nothing while the device is needed.
  [[nodiscard]] int StartDevicePlayout(const char* caller);
  [[nodiscard]] int StartDeviceRecording(const char* caller);
  [[nodiscard]] int StopDevicePlayoutIfIdle();
  [[nodiscard]] int StopDeviceRecordingIfIdle(const char* caller);

 private:
  /// Keeps the process-wide log alive.
  struct TraceReference {
    TraceReference();
    ~TraceReference();
  };
  using OwnedProcessThread = Owned<ProcessThread, &DestroyProcessThread>;

  SharedData(int32_t instance, OwnedProcessThread processThread);

  [[nodiscard]] int OpenProcessing();
  [[nodiscard]] int OpenDevice();
  /// Undoes as much of Init as has been done.
  void CloseModules();
  void CloseDevice();

  const TraceReference _traceReference;
  const int32_t _instance;
  const OwnedProcessThread _processThread;

 public:
  // These live as long as the engine and guard themselves.
  const Tracer trace;
  const std::unique_ptr<CriticalSection> apiLock = CriticalSection::Create();
  Statistics statistics;
  CallbackSlot<OrvaneObserver> observer;
  ChannelManager channels;
  OutputMixer outputMixer;
  TransmitMixer transmitMixer;
  std::atomic<bool> externalRecording = false;
  std::atomic<bool> externalPlayout = false;

 private:
  /// Serialises Init, Terminate and the settings they read. Terminate cannot hold the API lock
  /// instead, since the calls it waits for may need that.
  const std::unique_ptr<CriticalSection> _lifecycleLock = CriticalSection::Create();
  UsageGate _initialized;
  std::atomic<AudioDeviceModule*> _externalDevice = nullptr;
  std::atomic<AudioDeviceModule::AudioLayer> _audioLayer = AudioDeviceModule::kPlatformDefaultAudio;

  // These change only while the gate is closed and empty.
  OwnedAudioProcessing _processing;
  OwnedAudioDevice _ownDevice;
  AudioDeviceModule* _device = nullptr;  ///< The engine's own or the application's.
  std::optional<DeviceCallbacks> _deviceCallbacks;
};

}  // namespace kavrel::engine
