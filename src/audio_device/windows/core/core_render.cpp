#include "audio_device/windows/core/core_render.h"

#include <algorithm>
#include <cmath>

namespace kavrel {
namespace {

// 440-frame blocks slide against the endpoint's 441-frame periods, and the default buffer is too
// short to hide that.
constexpr REFERENCE_TIME kCdRateBufferMs = 30;

}  // namespace

CoreRender::~CoreRender() {
  // The thread runs this class's code, so it must be gone before the base class is reached.
  while (!EndThreads()) {
  }
}

HRESULT CoreRender::InitializeClient(const WAVEFORMATEX& format) {
  _writtenFrames = 0;
  const REFERENCE_TIME duration =
      format.nSamplesPerSec == StreamFormat::kCdRateHz ? kCdRateBufferMs * kUnitsPerMs : 0;
  return _client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration,
                             0, &format, nullptr);
}

HRESULT CoreRender::AcquireService() {
  return _client->GetService(__uuidof(IAudioRenderClient), _renderClient.ReceiveUntyped());
}

void CoreRender::ReleaseService() {
  _clock.Reset();
  _renderClient.Reset();
}

HRESULT CoreRender::Prepare() {
  const Timing timing = ReadTiming();
  _state.delayMs = static_cast<uint32_t>((timing.latency + timing.period) / kUnitsPerMs) +
                   kDeviceBlockMs * (_bufferFrames / _format.BlockFrames());
  _trace.DebugInfo("[REND] initial delay        : %u", _state.delayMs.load());
  _bufferMs = static_cast<double>(kDeviceBlockMs) * _bufferFrames / _format.DeviceBlockFrames();
  _trace.DebugInfo("[REND] endpointBufferSizeMS : %3.2f", _bufferMs);

  // Start from a buffer full of silence, so that the first period does not glitch.
  BYTE* data = nullptr;
  if (const HRESULT result = _renderClient->GetBuffer(_bufferFrames, &data); FAILED(result)) {
    return result;
  }
  _writtenFrames = _bufferFrames;
  return _renderClient->ReleaseBuffer(_bufferFrames, AUDCLNT_BUFFERFLAGS_SILENT);
}

HRESULT CoreRender::Transfer() {
  // The endpoint plays on while the engine works, so look again until there is no room.
  while (true) {
    UINT32 queuedFrames = 0;
    HRESULT result = _client->GetCurrentPadding(&queuedFrames);
    const uint32_t blocks =
        (_bufferFrames - std::min(queuedFrames, _bufferFrames)) / _format.BlockFrames();
    for (uint32_t i = 0; i < blocks && SUCCEEDED(result); ++i) {
      result = WriteBlock();
    }
    if (blocks == 0 || FAILED(result) || ShutdownRequested()) return result;
  }
}

HRESULT CoreRender::WriteBlock() {
  const uint32_t frames = _format.BlockFrames();
  BYTE* data = nullptr;
  if (const HRESULT result = _renderClient->GetBuffer(frames, &data); FAILED(result)) return result;

  const int64_t startTicks = PerformanceCounter();
  AudioDeviceBuffer* const buffer = _context.buffer;
  if (buffer != nullptr) {
    int32_t delivered = 0;
    {
      ScopedUnlock unlock(*_context.lock);
      delivered = buffer->RequestPlayoutData(frames);
    }
    if (!_client) return ClientsLost();
    if (delivered != static_cast<int32_t>(frames)) {
      _trace.Warning("nSamples(%d) != _playBlockSize(%u)", delivered, frames);
    }
    buffer->GetPlayoutData({reinterpret_cast<int16_t*>(data), _format.BlockSamples()});
  }
  _session.load.AddPlayoutTime(PerformanceCounter() - startTicks);

  _writtenFrames += frames;
  return _renderClient->ReleaseBuffer(frames,
                                      buffer != nullptr ? 0 : DWORD{AUDCLNT_BUFFERFLAGS_SILENT});
}

void CoreRender::Drain() { Sleep(static_cast<DWORD>(std::lround(_bufferMs))); }

HRESULT CoreRender::UpdateDelay() {
  if (!_client) return S_OK;
  if (!_clock) {
    const HRESULT result = _client->GetService(__uuidof(IAudioClock), _clock.ReceiveUntyped());
    if (FAILED(result)) return result;
  }
  UINT64 position = 0;
  UINT64 unitsPerSecond = 0;
  // Half an answer would put the delay off by the whole age of the stream.
  if (SUCCEEDED(_clock->GetPosition(&position, nullptr)) &&
      SUCCEEDED(_clock->GetFrequency(&unitsPerSecond)) && unitsPerSecond != 0) {
    const double writtenSeconds = static_cast<double>(_writtenFrames) / _format.deviceRateHz;
    const double playedSeconds =
        static_cast<double>(position) / static_cast<double>(unitsPerSecond);
    _state.delayMs =
        static_cast<uint32_t>(std::llround(std::max(writtenSeconds - playedSeconds, 0.0) * 1000));
  }
  return S_OK;
}

}  // namespace kavrel
