#include "audio_device/windows/core/audio_device_windows_core.h"

namespace kavrel {
namespace {

constexpr DeviceDescription kDescription = {
    .className = "AudioDeviceWindowsCore",
    .constructorName = "kavrel::AudioDeviceWindowsCore::AudioDeviceWindowsCore",
    .destructorName = "kavrel::AudioDeviceWindowsCore::~AudioDeviceWindowsCore",
    .layer = AudioDeviceModule::kWindowsCoreAudio,
    .supportsAgc = true,
    .supportsStereo = true,
    .traceLevels = {.agc = kTraceModuleCall,
                    .microphoneVolume = kTraceModuleCall,
                    .delays = kTraceModuleCall},
};

constexpr char kConstructor[] = "AudioDeviceWindowsCore::AudioDeviceWindowsCore()";
constexpr char kProbe[] = "AudioDeviceWindowsCore::CoreAudioIsSupported()";

[[nodiscard]] HRESULT CreateEnumerator(ComPtr<IMMDeviceEnumerator>& enumerator) {
  return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                          __uuidof(IMMDeviceEnumerator), enumerator.ReceiveUntyped());
}

bool SystemHasEnumerator(const Tracer& trace) {
  const ComApartment apartment;
  if (!apartment.Entered()) {
    // The application may have set up COM its own way, so go on.
    if (apartment.Result() == RPC_E_CHANGED_MODE) {
      trace.Warning("%s CoInitializeEx(NULL, COM_THREADING_MODEL) => RPC_E_CHANGED_MODE", kProbe);
    }
    trace.Error("%s Failed to initialize the COM library", kProbe);
    trace.DebugInfo("%s CoInitializeEx(COM_THREADING_MODEL) failed (hr=0x%x)", kProbe,
                    Code(apartment.Result()));
    TraceErrorDetails(trace, apartment.Result());
  }

  ComPtr<IMMDeviceEnumerator> enumerator;
  const HRESULT result = CreateEnumerator(enumerator);
  if (FAILED(result)) {
    trace.Error("%s Failed to create the required COM object", kProbe);
    trace.DebugInfo("%s CoCreateInstance(MMDeviceEnumerator) failed (hr=0x%x)", kProbe,
                    Code(result));
    TraceErrorDetails(trace, result);
  } else {
    trace.DebugInfo("%s CoCreateInstance(MMDeviceEnumerator) succeeded", kProbe);
  }
  if (apartment.Entered()) {
    trace.DebugInfo("%s calls CoUninitialize()", kProbe);
  }
  return SUCCEEDED(result);
}

}  // namespace

bool AudioDeviceWindowsCore::CoreAudioIsSupported() {
  const Tracer trace(kTraceAudioDevice);
  trace.DebugInfo("kavrel::AudioDeviceWindowsCore::CoreAudioIsSupported");

  bool supported = false;
  if (SystemHasEnumerator(trace)) {
    AudioDeviceWindowsCore device(-1);
    if (device.Init() == 0) {
      // Try both directions whatever happens, so that the trace names every failing endpoint.
      const bool recordingWorks = device.EveryEndpointWorks(Direction::kRecording);
      const bool playoutWorks = device.EveryEndpointWorks(Direction::kPlayout);
      supported = device.Terminate() == 0 && recordingWorks && playoutWorks;
    }
  }
  trace.StateInfo("*** Windows Core Audio is %s ***",
                  supported ? "supported" : "NOT supported => will revert to the Wave API");
  return supported;
}

bool AudioDeviceWindowsCore::EveryEndpointWorks(Direction direction) {
  AudioEndpoint& endpoint = Endpoint(direction);
  const int count = endpoint.Devices();
  bool allWork = count >= 0;
  for (int index = 0; index < count; ++index) {
    if (endpoint.SelectIndex(static_cast<uint16_t>(index)) != 0 ||
        !Stream(direction).IsAvailable() || endpoint.InitLine() != 0) {
      _context.trace.Warning("%s Failed to use Core Audio %s for device id=%i", kProbe,
                             Pick(direction, "Playout", "Recording"), index);
      allWork = false;
    }
  }
  return allWork;
}

AudioDeviceWindowsCore::AudioDeviceWindowsCore(int32_t id)
    : AudioDevicePlatform(id, kDescription),
      _session(_context.trace),
      _speaker(_context, Direction::kPlayout, _enumerator),
      _microphone(_context, Direction::kRecording, _enumerator),
      _render(_context, _speaker, _session),
      _capture(_context, _microphone, _session, _render) {
  if (_apartment.Result() == RPC_E_CHANGED_MODE) {
    _context.trace.Warning("%s CoInitializeEx(NULL,  COM_THREADING_MODEL) => RPC_E_CHANGED_MODE",
                           kConstructor);
  }
  ComFailed(_context.trace, CreateEnumerator(_enumerator));
  if (_apartment.Entered()) {
    _context.trace.DebugInfo("%s matching call to CoUninitialize() is required", kConstructor);
  }
}

AudioDeviceWindowsCore::~AudioDeviceWindowsCore() {
  TerminateForDestruction();
  if (_apartment.Entered()) {
    _context.trace.DebugInfo(
        "AudioDeviceWindowsCore::~AudioDeviceWindowsCore() calling CoUninitialize()...");
  }
}

AudioEndpoint& AudioDeviceWindowsCore::Endpoint(Direction direction) {
  return *Pick(direction, &_speaker, &_microphone);
}

CoreStream& AudioDeviceWindowsCore::Stream(Direction direction) {
  return *Pick<CoreStream*>(direction, &_render, &_capture);
}

bool AudioDeviceWindowsCore::Open() {
  if (!_enumerator || !_render.HasEvents() || !_capture.HasEvents()) {
    _context.trace.Error("failed to create the device enumerator or the stream events");
    return false;
  }
  ScopedLock lock(*_context.lock);
  _speaker.TraceAll();
  _microphone.TraceAll();
  return true;
}

bool AudioDeviceWindowsCore::Close() {
  const bool renderEnded = _render.EndThreads();
  const bool captureEnded = _capture.EndThreads();

  ScopedLock lock(*_context.lock);
  _render.ReleaseClients();
  _capture.ReleaseClients();
  _speaker.Release();
  _microphone.Release();
  return renderEnded && captureEnded;
}

void AudioDeviceWindowsCore::PreferChannels(Direction direction, uint8_t channels) {
  Stream(direction).PreferChannels(channels);
}

void AudioDeviceWindowsCore::WriteBufferPolicy(BufferType type, uint16_t sizeMs) {
  _bufferType = type;
  if (type == AudioDeviceModule::kFixedBufferSize) {
    _fixedBufferMs = sizeMs;
  }
}

void AudioDeviceWindowsCore::ReadBufferPolicy(BufferType& type, uint16_t& sizeMs) const {
  type = _bufferType;
  sizeMs = type == AudioDeviceModule::kAdaptiveBufferSize
               ? static_cast<uint16_t>(_context.playout.delayMs)
               : _fixedBufferMs;
}

}  // namespace kavrel
