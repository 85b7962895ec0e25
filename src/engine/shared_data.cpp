#include "engine/shared_data.h"

#include <utility>

#include "engine/channel/channel_core.h"
#include "engine/module_defaults.h"
#include "engine/module_version.h"

namespace kavrel::engine {

SharedData::TraceReference::TraceReference() {
  Trace::CreateTrace();
  Trace::SetLevelFilter(kTraceStateInfo | kTraceWarning | kTraceError | kTraceCritical |
                        kTraceApiCall);
}

SharedData::TraceReference::~TraceReference() { Trace::ReleaseTrace(); }

std::unique_ptr<SharedData> SharedData::Create() {
  static std::atomic<int32_t> instances = 0;
  OwnedProcessThread processThread(CreateProcessThread());
  if (!processThread) return nullptr;
  return std::unique_ptr<SharedData>(new SharedData(++instances, std::move(processThread)));
}

SharedData::SharedData(int32_t instance, OwnedProcessThread processThread)
    : _instance(instance),
      _processThread(std::move(processThread)),
      trace(kTraceVoice, TraceId(instance, kAllChannels)),
      statistics(instance),
      outputMixer(instance, statistics),
      transmitMixer(instance, statistics, channels, *_processThread, observer) {}

SharedData::~SharedData() { Terminate(); }

bool SharedData::SetExternalDevice(AudioDeviceModule* device) {
  const ScopedLock lock(*_lifecycleLock);
  if (Initialized()) return false;
  _externalDevice = device;
  return true;
}

bool SharedData::SetAudioLayer(AudioDeviceModule::AudioLayer layer) {
  const ScopedLock lock(*_lifecycleLock);
  if (Initialized()) return false;
  _audioLayer = layer;
  return true;
}

int SharedData::Init() {
  const ScopedLock lock(*_lifecycleLock);
  if (Initialized()) return 0;
  if (_processThread->Start() != 0) {
    return statistics.Fail(ORV_PROCESS_THREAD_ERROR,
                           "Init() failed to start module process thread");
  }
  if (OpenProcessing() != 0 || OpenDevice() != 0) {
    const auto cause = static_cast<EngineError>(statistics.LastError());
    CloseModules();
    statistics.SetLastError(cause);
    return -1;
  }
  ApplyDeviceDefaults(*_device, *_processing->gain_control(), statistics);
  _initialized.Open();
  return 0;
}

int SharedData::OpenProcessing() {
  _processing.reset(AudioProcessing::Create(trace.Id()));
  if (!_processing) {
    statistics.SetLastError(ORV_CREATION_FAILED, kTraceCritical,
                            "Init() failed to create the AP module");
    return -1;
  }
  TraceModuleVersion(trace, *_processing);
  transmitMixer.SetAudioProcessingModule(_processing.get());
  outputMixer.SetAudioProcessingModule(_processing.get());
  ApplyProcessingDefaults(*_processing, statistics);
  return 0;
}

int SharedData::OpenDevice() {
  AudioDeviceModule* device = _externalDevice;
  if (!device) {
    _ownDevice.reset(CreateAudioDeviceModule(trace.Id(), _audioLayer));
    device = _ownDevice.get();
  }
  if (!device) {
    statistics.SetLastError(ORV_CREATION_FAILED, kTraceCritical, "Init() failed to create the ADM");
    return -1;
  }
  if (_processThread->RegisterModule(device) != 0) {
    return statistics.Fail(ORV_AUDIO_DEVICE_MODULE_ERROR, "Init() failed to register the ADM");
  }

  _device = device;
  DeviceCallbacks& callbacks = _deviceCallbacks.emplace(
      trace, *_device, *_processing->gain_control(), transmitMixer, outputMixer, observer);
  _device->RegisterEventObserver(&callbacks);
  _device->RegisterAudioCallback(&callbacks);
  if (_device->Init() != 0) {
    return statistics.Fail(ORV_AUDIO_DEVICE_MODULE_ERROR, "Init() failed to initialize the ADM");
  }
  return 0;
}

void SharedData::Terminate() {
  const ScopedLock lock(*_lifecycleLock);
  if (!_initialized.Close()) return;
  trace.DebugInfo("OrvBaseImpl::TerminateInternal()");
  _initialized.WaitUntilEmpty();
  for (const int number : channels.GetChannelIds()) {
    static_cast<void>(channels.DestroyChannel(number));  // False only if already gone.
  }
  CloseModules();
}

void SharedData::CloseModules() {
  if (_device && _processThread->DeRegisterModule(_device) != 0) {
    statistics.Fail(ORV_PROCESS_THREAD_ERROR, "TerminateInternal() failed to deregister ADM");
  }
  if (_processThread->Stop() != 0) {
    statistics.Fail(ORV_PROCESS_THREAD_ERROR,
                    "TerminateInternal() failed to stop module process thread");
  }
  if (_device) CloseDevice();
  _ownDevice.reset();

  transmitMixer.StopSend();
  transmitMixer.SetAudioProcessingModule(nullptr);
  outputMixer.SetAudioProcessingModule(nullptr);
  _processing.reset();
}

void SharedData::CloseDevice() {
  if (_device->StopPlayout() != 0) {
    statistics.Warn(ORV_AUDIO_SETUP_FAILED, "TerminateInternal() failed to stop playout");
  }
  if (_device->StopRecording() != 0) {
    statistics.Warn(ORV_AUDIO_SETUP_FAILED, "TerminateInternal() failed to stop recording");
  }
  _device->RegisterEventObserver(nullptr);
  _device->RegisterAudioCallback(nullptr);
  if (_device->Terminate() != 0) {
    statistics.Fail(ORV_AUDIO_DEVICE_MODULE_ERROR,
                    "TerminateInternal() failed to terminate the ADM");
  }
  _deviceCallbacks.reset();
  _device = nullptr;
}

std::optional<int> SharedData::CreateChannel() {
  return channels.CreateChannel(
      {_instance, statistics, outputMixer, *_processThread, *_device, observer});
}

int SharedData::StartDevicePlayout(const char* caller) {
  trace.DebugInfo("OrvBaseImpl::StartPlayout()");
  if (_device->Playing() || externalPlayout) return 0;
  if (_device->InitPlayout() != 0) return trace.Fail("%s() failed to initialize playout", caller);
  if (_device->StartPlayout() != 0) return trace.Fail("%s() failed to start playout", caller);
  return 0;
}

int SharedData::StartDeviceRecording(const char* caller) {
  trace.DebugInfo("OrvBaseImpl::StartSend()");
  if (_device->Recording() || externalRecording) return 0;
  if (_device->InitRecording() != 0) {
    return trace.Fail("%s() failed to initialize recording", caller);
  }
  if (_device->StartRecording() != 0) return trace.Fail("%s() failed to start recording", caller);
  return 0;
}

int SharedData::StopDevicePlayoutIfIdle() {
  trace.DebugInfo("OrvBaseImpl::StopPlayout()");
  if (channels.AnyPlaying() || _device->StopPlayout() == 0) return 0;
  return statistics.Fail(ORV_STOP_PLAYOUT_FAILED, "StopPlayout() failed to stop playout");
}

int SharedData::StopDeviceRecordingIfIdle(const char* caller) {
  trace.DebugInfo("OrvBaseImpl::StopSend()");
  if (channels.AnySending() || transmitMixer.IsRecordingMic()) return 0;
  if (_device->StopRecording() != 0) {
    return statistics.Fail(ORV_STOP_RECORDING_FAILED, "%s() failed to stop recording", caller);
  }
  transmitMixer.StopSend();
  return 0;
}

}  // namespace kavrel::engine
