#include "audio_device/windows/wave/wave_stream.h"

#include "audio_device/windows/device_text.h"

namespace kavrel {
namespace {

constexpr uint32_t kStartTimeoutMs = 10000;

}  // namespace

WaveStream::WaveStream(DeviceContext& context, Direction direction, WaveEndpoint& endpoint,
                       WaveSession& session)
    : AudioStream(context, direction),
      _endpoint(endpoint),
      _session(session),
      _utilityTrace(context.utilityTrace),
      _port(context.trace, direction) {
  _state.channels = Pick<uint8_t>(direction, 2, 1);
}

int32_t WaveStream::Open() {
  ScopedLock lock(*_context.lock);
  const std::optional<WaveSelection> selection = _endpoint.Selection();
  if (!selection) return -1;
  TryInitLine(_endpoint);
  _endpoint.TraceDevices();

  _channels = _state.channels;
  if (!_port.Check(_port.Open(*selection, _channels, /*queryFirst=*/true), kTraceError, "Open()")) {
    return -1;
  }
  TraceOpenDevice();
  if (!SetUp()) {
    _port.Close();
    return -1;
  }
  _state.initialized = true;
  return 0;
}

void WaveStream::TraceOpenDevice() const {
  WaveCapabilities capabilities;
  _port.Check(_port.ReadCapabilities(capabilities), kTraceWarning, "GetDevCaps()");
  UINT id = 0;
  _port.Check(_port.ReadDeviceId(id), kTraceWarning, "GetID()");
  _trace.DebugInfo("utilized device ID : %u", id);
  _trace.DebugInfo("product name       : %s", ToUtf8(capabilities.productName).c_str());
}

int32_t WaveStream::Run() {
  // The thread may have answered an earlier request just after that one timed out.
  static_cast<void>(_started->Reset());  // Only an event never made fails.
  _startRequested = true;
  _session.wakeAudioThread();
  if (_started->Wait(kStartTimeoutMs) != kEventSignaled) {
    static_cast<void>(Close());  // Closing a Wave stream always works.
    return _trace.Fail("failed to activate %s", Word("playout", "recording"));
  }
  _trace.ModuleCall("%s is now active", Word("playing", "recording"));
  return 0;
}

bool WaveStream::StartIfRequested(uint32_t nowMs) {
  if (!_startRequested) return false;
  _trace.ModuleCall("kavrel::AudioDeviceWindowsWave::%s",
                    Word("PrepareStartPlayout", "PrepareStartRecording"));
  ScopedLock lock(*_context.lock);
  if (!_startRequested.exchange(false)) return false;
  _session.load.DropPlayoutTime();
  _session.drift = {};
  Prime(nowMs);
  _lastServedMs = nowMs;
  _state.running = true;
  static_cast<void>(_started->Set());  // Only an event never made fails.
  return true;
}

int32_t WaveStream::Close() {
  ScopedLock lock(*_context.lock);
  _startRequested = false;
  _state.initialized = false;
  Halt(_state.running.exchange(false));
  _port.Close();
  _trace.DebugInfo("%s is now set to NULL", Word("_hWaveOut", "_hWaveIn"));
  return 0;
}

void WaveStream::UnprepareAll() {
  for (WaveBuffer& buffer : _buffers) {
    _port.Check(_port.Unprepare(buffer.Header()), kTraceWarning, "UnprepareHeader()");
  }
}

bool WaveStream::StillRunning() const {
  if (!_state.running) {
    _trace.Error("%s state has been modified during unlocked period", Word("output", "input"));
  }
  return _state.running;
}

void WaveStream::RaiseWarning() {
  if (_state.warning.exchange(true)) {
    _utilityTrace.Warning("pending %s warning exists", Word("playout", "recording"));
  }
}

void WaveStream::RaiseError() {
  if (_state.error.exchange(true)) {
    _utilityTrace.Warning("pending %s error exists", Word("playout", "recording"));
  }
}

}  // namespace kavrel
