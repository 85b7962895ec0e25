#include "audio_device/windows/core/core_capture.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

CoreCapture::CoreCapture(DeviceContext& context, CoreEndpoint& endpoint, CoreSession& session,
                         CoreRender& render)
    : CoreStream(context, Direction::kRecording, endpoint, session),
      _render(render),
      _levelThreads(context, endpoint) {}

CoreCapture::~CoreCapture() {
  // The thread runs this class's code, so it must be gone before the base class is reached.
  while (!EndThreads()) {
  }
}

int32_t CoreCapture::Open() {
  {
    ScopedLock lock(*_context.lock);
    const int64_t ticksPerSecond = PerformanceFrequency();
    if (ticksPerSecond == 0) return -1;
    _ticksPerSecond = ticksPerSecond;
  }
  return CoreStream::Open();
}

bool CoreCapture::StartThreads() { return _levelThreads.Start() && CoreStream::StartThreads(); }

bool CoreCapture::EndThreads() {
  const bool captureEnded = CoreStream::EndThreads();
  return _levelThreads.Stop() && captureEnded;
}

HRESULT CoreCapture::InitializeClient(const WAVEFORMATEX& format) {
  return _client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                             AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST, 0,
                             0, &format, nullptr);
}

HRESULT CoreCapture::AcquireService() {
  return _client->GetService(__uuidof(IAudioCaptureClient), _captureClient.ReceiveUntyped());
}

HRESULT CoreCapture::Prepare() {
  // Room for the largest packet behind an almost complete block.
  const size_t frames = size_t{_bufferFrames} + std::max(_bufferFrames, _format.BlockFrames());
  _syncBuffer.assign(frames * _format.channels, 0);
  _syncFrames = 0;
  _trace.DebugInfo("[CAPT] size of sync buffer  : %zu [bytes]", frames * _format.FrameBytes());

  const Timing timing = ReadTiming();
  _trace.DebugInfo("[CAPT] extraDelayMS         : %3.2f",
                   static_cast<double>(timing.latency + timing.period) / kUnitsPerMs);
  _trace.DebugInfo("[CAPT] endpointBufferSizeMS : %3.2f",
                   static_cast<double>(kDeviceBlockMs) * _bufferFrames / _format.BlockFrames());

  _session.load.DropLoad();
  _session.load.DropPlayoutTime();
  return S_OK;
}

HRESULT CoreCapture::Transfer() {
  HRESULT result = S_OK;
  do {
    Packet packet;
    UINT64 position = 0;
    result = _captureClient->GetBuffer(&packet.data, &packet.frames, &packet.flags, &position,
                                       &packet.captureTime);
    if (FAILED(result)) {
      _trace.Error("IAudioCaptureClient::GetBuffer returned AUDCLNT_E_BUFFER_ERROR, hr = 0x%08X",
                   Code(result));
    }
    if (FAILED(result) || result == AUDCLNT_S_BUFFER_EMPTY) {
      break;
    }
    result = TakePacket(packet);
  } while (SUCCEEDED(result) && !ShutdownRequested());
  return result;
}

HRESULT CoreCapture::TakePacket(const Packet& packet) {
  HRESULT result = StorePacket(packet);
  if (SUCCEEDED(result)) {
    _state.delayMs = RecordDelayMs(packet);
    result = _render.UpdateDelay();
  }
  while (SUCCEEDED(result) && _syncFrames >= _format.BlockFrames()) {
    if (_context.buffer != nullptr) {
      result = DeliverBlock(*_context.buffer);
    }
    DropBlock();
  }
  if (const uint32_t level = _levelThreads.WantedLevel(); SUCCEEDED(result) && level != 0) {
    _trace.Stream("AGC change of volume: new=%u", level);
    _levelThreads.Apply(level);
  }
  return result;
}

HRESULT CoreCapture::StorePacket(const Packet& packet) {
  const std::span<int16_t> room =
      std::span(_syncBuffer).subspan(size_t{_syncFrames} * _format.channels);
  if (packet.frames > room.size() / _format.channels) {
    _trace.Error("captured packet of %u frames is larger than the endpoint buffer", packet.frames);
    return AUDCLNT_E_BUFFER_TOO_LARGE;
  }
  const std::span<int16_t> target = room.first(size_t{packet.frames} * _format.channels);

  const bool silent = (packet.flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
  if (silent) {
    _trace.Warning("AUDCLNT_BUFFERFLAGS_SILENT");
  }
  if (silent || packet.data == nullptr) {
    std::ranges::fill(target, 0);
  } else {
    std::memcpy(target.data(), packet.data, target.size_bytes());
  }
  _syncFrames += packet.frames;
  return _captureClient->ReleaseBuffer(packet.frames);
}

// The age of the oldest waiting frame. The packet's own 10 ms are in both terms, so one goes.
uint32_t CoreCapture::RecordDelayMs(const Packet& packet) const {
  const double unitsPerTick = 1000.0 * kUnitsPerMs / static_cast<double>(_ticksPerSecond);
  const double now = static_cast<double>(PerformanceCounter()) * unitsPerTick;
  const auto packetAgeMs =
      static_cast<int64_t>((now - static_cast<double>(packet.captureTime)) / kUnitsPerMs);
  const int64_t waitingMs = kDeviceBlockMs * _syncFrames / _format.BlockFrames();
  return static_cast<uint32_t>(std::max<int64_t>(waitingMs + packetAgeMs - kDeviceBlockMs, 0));
}

HRESULT CoreCapture::DeliverBlock(AudioDeviceBuffer& buffer) {
  // A refused block leaves nothing for the delivery below.
  static_cast<void>(buffer.SetRecordedBuffer(_syncBuffer, _format.BlockFrames()));
  buffer.SetVQEData(_context.playout.delayMs, _state.delayMs, NextClockDrift());

  const int64_t startTicks = PerformanceCounter();
  {
    ScopedUnlock unlock(*_context.lock);
    static_cast<void>(buffer.DeliverRecordedData());  // A block not delivered is lost.
  }
  _session.load.AddRecordingTime(PerformanceCounter() - startTicks, _ticksPerSecond);
  return _client ? S_OK : ClientsLost();
}

void CoreCapture::DropBlock() {
  const auto waiting = std::span(_syncBuffer).first(size_t{_syncFrames} * _format.channels);
  std::ranges::copy(waiting.subspan(_format.BlockSamples()), waiting.begin());
  _syncFrames -= _format.BlockFrames();
  _state.delayMs -= std::min(_state.delayMs.load(), kDeviceBlockMs);
}

int32_t CoreCapture::NextClockDrift() {
  const float drift =
      _session.driftRemainder + SampleDriftPerBlock(_session.playoutFormat, _format);
  const auto wholeFrames = static_cast<int32_t>(drift);
  _session.driftRemainder = drift - static_cast<float>(wholeFrames);
  return wholeFrames;
}

}  // namespace kavrel
