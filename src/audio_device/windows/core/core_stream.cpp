#include "audio_device/windows/core/core_stream.h"

#include "audio_device/windows/pcm_format.h"
#include "platform/thread.h"

namespace kavrel {
namespace {

constexpr DWORD kStartTimeoutMs = 1000;
// An endpoint that stays quiet for this long has died or been unplugged.
constexpr DWORD kSignalTimeoutMs = 500;

}  // namespace

CoreStream::CoreStream(DeviceContext& context, Direction direction, CoreEndpoint& endpoint,
                       CoreSession& session)
    : AudioStream(context, direction),
      _session(session),
      _format(*Pick(direction, &session.playoutFormat, &session.recordingFormat)),
      _endpoint(endpoint) {
  _state.channels = _preferredChannels;
}

// --- Opening ---

int32_t CoreStream::Open() {
  // A thread that outstayed the last Stop would take the new client for its own.
  if (!EndThreads()) return -1;
  ScopedLock lock(*_context.lock);
  if (!_endpoint.Device()) return -1;
  TryInitLine(_endpoint);
  if (ComFailed(_trace, OpenClient())) {
    ReleaseClients();
    return -1;
  }
  _state.initialized = true;
  _trace.DebugInfo("%s side is now initialized", Word("render", "capture"));
  return 0;
}

HRESULT CoreStream::OpenClient() {
  if (const HRESULT result = Activate(*_endpoint.Device(), _client); FAILED(result)) return result;
  const std::optional<StreamFormat> format =
      ChooseStreamFormat(_trace, _direction, *_client, _preferredChannels);
  if (!format) {
    _trace.Error("the endpoint supports none of the stream formats");
    return AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  _format = *format;
  _state.channels = _format.channels;
  _session.driftRemainder = 0;

  HRESULT result = InitializeClient(Pcm16Format(_format.deviceRateHz, _format.channels));
  if (result != S_OK) {
    _trace.Error("IAudioClient::Initialize() failed:");
    TraceClosestFormat(_trace, *_client, _format);
  }
  if (FAILED(result)) return result;
  PublishFormat();

  if (UINT32 frames = 0; SUCCEEDED(_client->GetBufferSize(&frames))) {
    _trace.DebugInfo("IAudioClient::GetBufferSize() => %u (<=> %u bytes)", frames,
                     frames * _format.FrameBytes());
  }
  result = _client->SetEventHandle(_samplesReady.get());
  return FAILED(result) ? result : AcquireService();
}

void CoreStream::PublishFormat() {
  AudioDeviceBuffer* const buffer = _context.buffer;
  if (buffer == nullptr) {
    _trace.DebugInfo("AudioDeviceBuffer must be attached before streaming can start");
  } else if (_direction == Direction::kPlayout) {
    buffer->SetPlayoutSampleRate(_format.EngineRateHz());
    buffer->SetPlayoutChannels(_format.channels);
  } else {
    buffer->SetRecordingSampleRate(_format.EngineRateHz());
    buffer->SetRecordingChannels(_format.channels);
  }
}

void CoreStream::ReleaseClients() {
  ReleaseService();
  _client.Reset();
}

// --- Starting and stopping ---

int32_t CoreStream::Run() {
  if (StartThreads()) {
    // A thread that gives up ends the wait too.
    if (WaitForEither(_started, _thread.Handle(), kStartTimeoutMs) == WAIT_OBJECT_0) {
      _trace.DebugInfo("%s audio stream has now started...", Word("rendering", "capture"));
      _state.running = true;
      return 0;
    }
    _trace.Error("%s did not start up properly", Word("rendering", "capturing"));
  }
  static_cast<void>(Close());  // The start has failed anyway; a stuck thread is traced.
  return -1;
}

bool CoreStream::StartThreads() {
  ResetEvent(_started.get());
  ResetEvent(_shutdown.get());
  if (!_thread.Start([this] { ThreadMain(); }, THREAD_PRIORITY_TIME_CRITICAL)) {
    _trace.Error("failed to create the %s thread", Word("playout", "recording"));
    return false;
  }
  return true;
}

int32_t CoreStream::Close() {
  if (!_thread.Exists()) {
    _trace.DebugInfo("no %s stream is active => close down WASAPI only",
                     Word("rending", "capturing"));
  }
  const bool ended = EndThreads();

  ScopedLock lock(*_context.lock);
  if (ended) {
    ReleaseClients();
  }
  _state.initialized = false;
  _state.running = false;
  return ended ? 0 : -1;
}

bool CoreStream::EndThreads() {
  if (!_thread.Exists()) return true;
  _trace.DebugInfo("closing down the %s...", ThreadName());
  SetEvent(_shutdown.get());
  if (!_thread.Join()) {
    _trace.Error("failed to close down %s", ThreadName());
    return false;
  }
  _trace.DebugInfo("%s is now closed", ThreadName());
  return true;
}

// --- The thread ---

const char* CoreStream::ThreadName() const {
  return Word("kavrel_core_audio_render_thread", "kavrel_core_audio_capture_thread");
}

void CoreStream::ThreadMain() {
  _trace.ModuleCall("kavrel::AudioDeviceWindowsCore::%s",
                    Word("DoRenderThread", "DoCaptureThread"));
  const ComApartment apartment;
  if (ComFailed(_trace, apartment.Result())) {
    _trace.Warning("unable to initialize COM in %s thread", Word("render", "capture"));
    return;
  }
  SetThreadName(kCallingThread, ThreadName());

  const MultimediaScheduler::Registration registration(
      _session.scheduler, Word("render", "capture"), Word("play", "rec"));
  EndStream(!ComFailed(_trace, StartClient()) && ServeUntilShutdown());
}

HRESULT CoreStream::StartClient() {
  ScopedLock lock(*_context.lock);
  if (!_client) return ClientsLost();
  UINT32 frames = 0;
  HRESULT result = _client->GetBufferSize(&frames);
  if (SUCCEEDED(result)) {
    _bufferFrames = frames;
    _trace.DebugInfo("%s size of buffer       : %u", TraceTag(), _bufferFrames);
    result = Prepare();
  }
  return FAILED(result) ? result : _client->Start();
}

CoreStream::Timing CoreStream::ReadTiming() const {
  // These only refine the delay estimate, so a failure leaves them at 0.
  Timing timing;
  REFERENCE_TIME minimumPeriod = 0;
  _client->GetStreamLatency(&timing.latency);
  _client->GetDevicePeriod(&timing.period, &minimumPeriod);
  _trace.DebugInfo("%s max stream latency   : %u (%3.2f ms)", TraceTag(),
                   static_cast<unsigned>(timing.latency),
                   static_cast<double>(timing.latency) / kUnitsPerMs);
  _trace.DebugInfo("%s device period        : %u (%3.2f ms)", TraceTag(),
                   static_cast<unsigned>(timing.period),
                   static_cast<double>(timing.period) / kUnitsPerMs);
  return timing;
}

bool CoreStream::ServeUntilShutdown() {
  SetEvent(_started.get());
  DWORD wait = 0;
  while ((wait = WaitForEither(_shutdown, _samplesReady, kSignalTimeoutMs)) == WAIT_OBJECT_0 + 1) {
    ScopedLock lock(*_context.lock);
    if (ComFailed(_trace, _client ? Transfer() : ClientsLost())) return false;
  }
  if (wait == WAIT_OBJECT_0) {
    Drain();
    return true;
  }
  if (wait == WAIT_TIMEOUT) {
    _trace.Warning("%s event timed out after 0.5 seconds", Word("render", "capture"));
  } else {
    _trace.Warning("unknown wait termination on %s side", Word("render", "capture"));
  }
  return false;
}

HRESULT CoreStream::ClientsLost() const {
  _trace.Critical("%s state has been modified during unlocked period", Word("output", "input"));
  return E_POINTER;
}

void CoreStream::EndStream(bool normalEnd) {
  ScopedLock lock(*_context.lock);
  if (_client) {
    ComFailed(_trace, _client->Stop());
    if (!normalEnd) {
      ComFailed(_trace, _client->Reset());
    }
  }
  ReleaseClients();

  if (normalEnd) {
    _trace.DebugInfo("_%s thread is now terminated properly", Word("Rendering", "Capturing"));
  } else {
    // The stream still counts as running: this flag is how its owner learns otherwise.
    _state.error = true;
    _context.utilityTrace.Error("k%sError message posted: %s thread has ended pre-maturely",
                                Word("Playout", "Recording"), Word("rendering", "capturing"));
  }
}

}  // namespace kavrel
