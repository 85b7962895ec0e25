#include "audio_device/audio_device_module_impl.h"

#include <algorithm>

#include "audio_device/audio_device_dummy.h"
#include "audio_device/audio_device_utility.h"
#include "audio_device/windows/audio_device_utility_windows.h"
#include "audio_device/windows/core/audio_device_windows_core.h"
#include "audio_device/windows/wave/audio_device_windows_wave.h"
#include "platform/tick_counter.h"

namespace kavrel {
namespace {

constexpr uint32_t kProcessIntervalMs = 1000;
constexpr char kVersion[] = "AudioDevice 1.1.0";

const char* LayerName(AudioDeviceModule::AudioLayer layer) {
  switch (layer) {
    case AudioDeviceModule::kPlatformDefaultAudio: return "kPlatformDefaultAudio";
    case AudioDeviceModule::kWindowsWaveAudio: return "kWindowsWaveAudio";
    case AudioDeviceModule::kWindowsCoreAudio: return "kWindowsCoreAudio";
    case AudioDeviceModule::kLinuxAlsaAudio: return "kLinuxAlsaAudio";
    case AudioDeviceModule::kDummyAudio: return "kDummyAudio";
  }
  return nullptr;
}

uint32_t NowMs() { return static_cast<uint32_t>(TickCounter::NowMs()); }

[[nodiscard]] int32_t GetVersion(char* version, uint32_t& remaining, uint32_t& position) {
  const Tracer trace(kTraceAudioDevice);
  if (version == nullptr) {
    trace.Warning("invalid buffer pointer in argument");
    return -1;
  }
  if (remaining < sizeof(kVersion)) {
    return trace.Fail("version string requires %zu bytes", sizeof(kVersion));
  }
  std::ranges::copy(kVersion, version + position);
  // The text just written: what lies before `position` is the caller's and may be unterminated.
  trace.StateInfo("version: %s", version + position);
  remaining -= sizeof(kVersion);
  position += sizeof(kVersion);
  return 0;
}

}  // namespace

AudioDeviceModule* CreateAudioDeviceModule(int32_t id, AudioDeviceModule::AudioLayer audioLayer) {
  return AudioDeviceModuleImpl::Create(id, audioLayer);
}

void DestroyAudioDeviceModule(AudioDeviceModule* module) { AudioDeviceModuleImpl::Destroy(module); }

AudioDeviceModule* AudioDeviceModuleImpl::Create(int32_t id, AudioLayer audioLayer) {
  Tracer(kTraceAudioDevice, id).ModuleCall("Create(audioLayer=%d)", audioLayer);
  std::unique_ptr<AudioDeviceModuleImpl> module(new AudioDeviceModuleImpl(id, audioLayer));
  module->CheckPlatform();
  if (module->CreatePlatformSpecificObjects() == -1) return nullptr;
  module->AttachAudioBuffer();
  return module.release();
}

void AudioDeviceModuleImpl::Destroy(AudioDeviceModule* module) {
  const std::unique_ptr<AudioDeviceModuleImpl> owned(static_cast<AudioDeviceModuleImpl*>(module));
  if (owned) {
    owned->_trace.ModuleCall("Destroy()");
  }
}

AudioDeviceModuleImpl::AudioDeviceModuleImpl(int32_t id, AudioLayer audioLayer)
    : _trace(kTraceAudioDevice, id), _audioLayer(audioLayer), _lastProcessTimeMs(NowMs()) {
  _trace.Memory("%s created", "kavrel::AudioDeviceModuleImpl::AudioDeviceModuleImpl");
}

AudioDeviceModuleImpl::~AudioDeviceModuleImpl() {
  _trace.Memory("%s destroyed", "kavrel::AudioDeviceModuleImpl::~AudioDeviceModuleImpl");
}

void AudioDeviceModuleImpl::CheckPlatform() const { _trace.DebugInfo("current platform is WIN32"); }

AudioDeviceModule::AudioLayer AudioDeviceModuleImpl::PlatformAudioLayer() const {
  if (const char* name = LayerName(_audioLayer)) {
    _trace.StateInfo("output: %s", name);
  } else {
    _trace.Warning("output: INVALID");
  }
  return _audioLayer;
}

int32_t AudioDeviceModuleImpl::CreatePlatformSpecificObjects() {
  const int32_t id = _trace.Id();
  switch (PlatformAudioLayer()) {
    case kPlatformDefaultAudio:
    case kWindowsCoreAudio:
      _trace.DebugInfo("attempting to use the Windows Core Audio APIs...");
      if (AudioDeviceWindowsCore::CoreAudioIsSupported()) {
        _device = std::make_unique<AudioDeviceWindowsCore>(id);
        _trace.DebugInfo("Windows Core Audio APIs will be utilized");
      } else {
        _device = std::make_unique<AudioDeviceWindowsWave>(id);
        _audioLayer = kWindowsWaveAudio;
        _trace.Warning(
            "Windows Core Audio is *not* supported => Wave APIs will be utilized instead");
      }
      _utility = std::make_unique<AudioDeviceUtilityWindows>(id);
      return 0;
    case kWindowsWaveAudio:
      _device = std::make_unique<AudioDeviceWindowsWave>(id);
      _trace.DebugInfo("Windows Wave APIs will be utilized");
      _utility = std::make_unique<AudioDeviceUtilityWindows>(id);
      return 0;
    case kDummyAudio:
      _device = std::make_unique<AudioDeviceDummy>(id);
      _trace.DebugInfo("Dummy Audio APIs will be utilized");
      _utility = std::make_unique<AudioDeviceUtilityDummy>(id);
      return 0;
    default:
      _trace.Critical("unable to create the platform specific audio device implementation");
      return -1;
  }
}

void AudioDeviceModuleImpl::AttachAudioBuffer() {
  _buffer.SetId(_trace.Id());
  _device->AttachAudioBuffer(&_buffer);
}

int32_t AudioDeviceModuleImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                       uint32_t& position) const {
  _trace.ModuleCall("Version(remainingBufferInBytes=%u)", remainingBufferInBytes);
  return GetVersion(version, remainingBufferInBytes, position);
}

int32_t AudioDeviceModuleImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId(id=%d)", id);
  _trace.SetId(id);
  return 0;
}

int32_t AudioDeviceModuleImpl::TimeUntilNextProcess() {
  return static_cast<int32_t>(_lastProcessTimeMs + kProcessIntervalMs - NowMs());
}

int32_t AudioDeviceModuleImpl::Process() {
  _trace.ModuleCall("Process()");
  _lastProcessTimeMs = NowMs();

  if (_device->PlayoutWarning()) {
    Report(kPlayoutWarning, "kPlayoutWarning");
    _device->ClearPlayoutWarning();
  }
  if (_device->PlayoutError()) {
    Report(kPlayoutError, "kPlayoutError");
    _device->ClearPlayoutError();
  }
  if (_device->RecordingWarning()) {
    Report(kRecordingWarning, "kRecordingWarning");
    _device->ClearRecordingWarning();
  }
  if (_device->RecordingError()) {
    Report(kRecordingError, "kRecordingError");
    _device->ClearRecordingError();
  }
  return 0;
}

void AudioDeviceModuleImpl::Report(WarningCode warning, const char* name) {
  _observer.Call([&](AudioDeviceObserver& observer) {
    _trace.Warning("=> OnWarningIsReported(%s)", name);
    observer.OnWarningIsReported(warning);
  });
}

void AudioDeviceModuleImpl::Report(ErrorCode error, const char* name) {
  _observer.Call([&](AudioDeviceObserver& observer) {
    _trace.Error("=> OnErrorIsReported(%s)", name);
    observer.OnErrorIsReported(error);
  });
}

int32_t AudioDeviceModuleImpl::ActiveAudioLayer(AudioLayer* layer) const {
  Enter(__func__);
  if (layer == nullptr || _device->ActiveAudioLayer(*layer) == -1) return -1;
  const bool isHardware = *layer >= kWindowsWaveAudio && *layer <= kLinuxAlsaAudio;
  _trace.StateInfo("output: %s", isHardware ? LayerName(*layer) : "NOT_SUPPORTED");
  return 0;
}

int32_t AudioDeviceModuleImpl::LastError() const { return _lastError; }

int32_t AudioDeviceModuleImpl::RegisterEventObserver(AudioDeviceObserver* observer) {
  _trace.ModuleCall("AudioDeviceModuleImpl::RegisterEventObserver(AudioDeviceObserver=0x%zx)",
                    reinterpret_cast<size_t>(observer));
  _observer.Set(observer);
  return 0;
}

int32_t AudioDeviceModuleImpl::RegisterAudioCallback(AudioTransport* transport) {
  _trace.ModuleCall("AudioDeviceModuleImpl::RegisterAudioCallback(AudioTransport=0x%zx)",
                    reinterpret_cast<size_t>(transport));
  return _buffer.RegisterAudioCallback(transport);
}

int32_t AudioDeviceModuleImpl::Init() {
  _trace.ModuleCall("kavrel::AudioDeviceModuleImpl::Init");
  if (_initialized) return 0;
  _utility->Init();
  if (_device->Init() == -1) return -1;
  _initialized = true;
  return 0;
}

int32_t AudioDeviceModuleImpl::Terminate() {
  if (Enter(__func__) && _device->Terminate() == -1) return -1;
  _initialized = false;
  return 0;
}

bool AudioDeviceModuleImpl::Initialized() const { return TraceFlag(Enter(__func__)); }

}  // namespace kavrel
