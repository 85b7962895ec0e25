#include "audio_device/windows/wave/wave_recording.h"

#include <algorithm>

namespace kavrel {
namespace {

constexpr uint32_t kMinServeGapMs = 5;
constexpr size_t kInitialPutBackDelay = 4;
constexpr size_t kMaxPutBackDelay = 50;
constexpr int kMaxPartialPasses = 5;
// More buffers than this in one pass mean that the timer is far too slow.
constexpr int kSuspectBuffersInPass = 10;
// Reported when the positions have had to be reset.
constexpr int32_t kFallbackDelayMs = 20;

// Five seconds of audio should take five seconds to arrive.
constexpr uint32_t kFlowCheckFrames = 5 * kWaveRateHz;
constexpr uint32_t kSlowFlowMs = 5700;
constexpr uint32_t kStalledFlowMs = 8000;

}  // namespace

WaveRecording::WaveRecording(DeviceContext& context, WaveEndpoint& endpoint, WaveSession& session,
                             WavePlayout& playout, MicrophoneLevelThreads& levelThreads)
    : WaveStream(context, Direction::kRecording, endpoint, session),
      _playout(playout),
      _levelThreads(levelThreads),
      _position(context.utilityTrace) {}

// --- Life cycle ---

bool WaveRecording::SetUp() {
  _session.load.DropLoad();
  _session.load.DropPlayoutTime();
  _nextBuffer = 0;
  _heldBuffers = 0;
  return _endpoint.RememberVolumeRange() == 0;
}

void WaveRecording::Prime(uint32_t nowMs) {
  _recPutBackDelay = kInitialPutBackDelay;
  _partialPasses = 0;
  _recordedBytes = 0;
  _prevRecByteCheckTime = nowMs;

  uint32_t position = 0;
  _port.Check(_port.ReadPosition(position), kTraceWarning, "GetPosition(TIME_SAMPLES)");
  _position.Reset(position);

  for (size_t i = 0; i < _buffers.size(); ++i) {
    _buffers[i].Clear(_channels);
    _port.Check(_port.Prepare(_buffers[i].Header()), kTraceWarning, "PrepareHeader", i);
    _port.Check(Lend(_buffers[i]), kTraceWarning, "AddBuffer", i);
  }
  _port.Check(waveInStart(_port.In()), kTraceWarning, "Start()");
}

void WaveRecording::Halt(bool wasRunning) {
  _session.load.DropLoad();
  _port.Check(waveInStop(_port.In()), kTraceWarning, "Stop()");
  _port.Check(_port.Reset(), kTraceWarning, "Reset()");
  if (wasRunning) {
    _trace.DebugInfo("waveInUnprepareHeader() will be performed");
    UnprepareAll();
  }
}

MMRESULT WaveRecording::Lend(WaveBuffer& buffer) const {
  return waveInAddBuffer(_port.In(), &buffer.Header(), sizeof(WAVEHDR));
}

// --- Reading ---

void WaveRecording::Serve(uint32_t nowMs) {
  if (!_state.running) return;
  ScopedLock lock(*_context.lock);
  if (!_state.running || nowMs - _lastServedMs < kMinServeGapMs) return;
  int32_t bytes = 0;
  for (int buffers = 1; (bytes = RecProc()) > 0; ++buffers) {
    _recordedBytes += static_cast<uint32_t>(bytes);
    if (buffers == kSuspectBuffersInPass) {
      _trace.DebugInfo("failed to compensate for reduced MM-timer resolution");
    }
  }
  if (bytes == -1) {
    _trace.Error("RecProc() failed");
  }
  _lastServedMs = nowMs;
  CheckRecordingFlow(nowMs);
}

int32_t WaveRecording::RecProc() {
  WaveBuffer& buffer = _buffers[_nextBuffer];
  const uint32_t bytes = buffer.RecordedBytes();
  const bool full = bytes == kWaveBlockFrames * FrameBytes();
  if (bytes == 0 || (!full && ++_partialPasses < kMaxPartialPasses)) return 0;
  _partialPasses = 0;
  if (!full) {
    _utilityTrace.Debug("nBytesRecorded=%u => don't use", bytes);
  }

  const uint32_t frames = bytes / FrameBytes();
  // A refused block leaves nothing for the delivery below.
  static_cast<void>(_context.buffer->SetRecordedBuffer(buffer.Samples(), frames));
  _position.AddRead(frames);
  UpdateDelays();
  if (full && !Deliver()) return -1;
  if (const uint32_t level = _levelThreads.WantedLevel(); level != 0) {
    _utilityTrace.Stream("AGC change of volume: => new=%u", level);
    _levelThreads.Apply(level);
  }

  if (_heldBuffers >= _recPutBackDelay && !PutBackOldBuffer()) return -1;
  _heldBuffers = std::min(_heldBuffers + 1, _recPutBackDelay + 1);
  _nextBuffer = (_nextBuffer + 1) % _buffers.size();
  return static_cast<int32_t>(bytes);
}

void WaveRecording::UpdateDelays() {
  const auto playDelayMs = static_cast<uint32_t>(_playout.PlayoutBufferDelayMs());
  const auto recordDelayMs = static_cast<uint32_t>(RecordingBufferDelayMs());
  const int32_t drift =
      _playout.TrustsPosition()
          ? _session.drift.ClockDriftSamples(_playout.PlayedFrames(), _position.Recorded())
          : 0;
  _context.buffer->SetVQEData(playDelayMs, recordDelayMs, drift);
  _context.playout.delayMs = playDelayMs;
  _state.delayMs = recordDelayMs;
}

int32_t WaveRecording::RecordingBufferDelayMs() {
  // On failure the last position stands; any other would pass for a wrap.
  uint32_t recorded = _position.Recorded();
  _port.Check(_port.ReadPosition(recorded), kTraceWarning, "GetPosition()");
  if (const std::optional<int32_t> delayMs = _position.Update(recorded)) return *delayMs;
  if (const MMRESULT result = _port.ReadPosition(recorded); result != MMSYSERR_NOERROR) {
    Tracer(kTraceUtility).Warning("waveInGetPosition failed (mmr=%u)", result);
  }
  _position.Reset(recorded);
  return kFallbackDelayMs;
}

bool WaveRecording::Deliver() {
  int64_t ticks = -PerformanceCounter();
  {
    ScopedUnlock unlock(*_context.lock);
    static_cast<void>(_context.buffer->DeliverRecordedData());  // A block not delivered is lost.
  }
  ticks += PerformanceCounter();
  if (!StillRunning()) return false;
  // Anything else is the counter jumping between processors.
  if (ticks > 0 && ticks <= _session.ticksPerSecond) {
    _session.load.AddRecordingTime(ticks, _session.ticksPerSecond);
  }
  return true;
}

bool WaveRecording::PutBackOldBuffer() {
  const size_t index = (_nextBuffer + _buffers.size() - _recPutBackDelay) % _buffers.size();
  WaveBuffer& buffer = _buffers[index];
  buffer.ForgetRecordedBytes();
  _port.Check(_port.Unprepare(buffer.Header()), kTraceWarning, "UnprepareHeader", index);
  if (!_port.Check(_port.Prepare(buffer.Header()), kTraceError, "PrepareHeader", index)) {
    return false;
  }
  if (_port.Check(Lend(buffer), kTraceError, "AddBuffer", index)) return true;

  // One more block of distance also makes the next block try this same buffer again.
  if (_recPutBackDelay < kMaxPutBackDelay) {
    ++_recPutBackDelay;
    _trace.Error("_recPutBackDelay increased to %zu", _recPutBackDelay);
  } else {
    RaiseError();
    _utilityTrace.Error("kRecordingError message posted: _recPutBackDelay=%zu", _recPutBackDelay);
  }
  return true;
}

void WaveRecording::CheckRecordingFlow(uint32_t nowMs) {
  const uint32_t elapsedMs = nowMs - _prevRecByteCheckTime;
  if (_recordedBytes / FrameBytes() > kFlowCheckFrames) {
    if (elapsedMs > kSlowFlowMs) {
      RaiseWarning();
      _utilityTrace.Warning("kRecordingWarning message posted: time-_prevRecByteCheckTime=%u",
                            elapsedMs);
    }
    _recordedBytes = 0;
    _prevRecByteCheckTime = nowMs;
  } else if (elapsedMs > kStalledFlowMs) {
    RaiseError();
    _utilityTrace.Error("kRecordingError message posted: time-_prevRecByteCheckTime=%u", elapsedMs);
    _prevRecByteCheckTime = nowMs;
  }
}

}  // namespace kavrel
