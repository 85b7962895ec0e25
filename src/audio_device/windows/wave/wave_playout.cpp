#include "audio_device/windows/wave/wave_playout.h"

#include <algorithm>

namespace kavrel {
namespace {

constexpr int kPrimingBlocks = 3;
// A pass that comes later than this after the last one has a block to make up for.
constexpr uint32_t kCatchUpGapMs = 12;
constexpr int kMaxWriteErrors = 10;

using Block = std::array<int16_t, AudioDeviceBuffer::kMaxBlockSamples>;

}  // namespace

WavePlayout::WavePlayout(DeviceContext& context, WaveEndpoint& endpoint, WaveSession& session)
    : WaveStream(context, Direction::kPlayout, endpoint, session),
      _threshold(context.utilityTrace),
      _position(context.utilityTrace) {}

// --- Life cycle ---

bool WavePlayout::SetUp() {
  for (size_t i = 0; i < _buffers.size(); ++i) {
    _buffers[i].Clear(_channels);
    _port.Check(_port.Prepare(_buffers[i].Header()), kTraceWarning, "PrepareHeader", i);
    if (_buffers[i].Flags() != WHDR_PREPARED) {
      _trace.Warning("waveOutPrepareHeader(%zu) failed (dwFlags != WHDR_PREPARED)", i);
    }
  }
  _nextBuffer = 0;
  _useHeader = 0;
  _position = PlayoutPosition(_utilityTrace);
  _threshold.Reset();
  return true;
}

void WavePlayout::Prime(uint32_t /*nowMs*/) {
  _writeErrors = 0;
  _estimateWarnings = 0;
  _clockMonitor = {};
  constexpr Block kSilence{};
  for (int i = 0; i < kPrimingBlocks; ++i) {
    WriteBlock(kSilence);
  }
  _state.error = false;
  _state.warning = false;
}

void WavePlayout::Halt(bool /*wasRunning*/) {
  _context.playout.delayMs = 0;
  _context.recording.delayMs = 0;
  _port.Check(_port.Reset(), kTraceWarning, "Reset()");
  UnprepareAll();
}

// --- Writing ---

void WavePlayout::Serve(uint32_t nowMs) {
  if (!_state.running) return;
  ScopedLock lock(*_context.lock);
  const uint32_t gapMs = nowMs - _lastServedMs;
  if (gapMs < _threshold.CheckIntervalMs()) return;
  _lastServedMs = nowMs;
  for (int looks = gapMs > kCatchUpGapMs ? 2 : 1; looks > 0 && _state.running; --looks) {
    if (PlayProc() == -1) {
      _trace.Error("PlayProc() failed");
    }
  }
}

int32_t WavePlayout::PlayProc() {
  if (_threshold.NeedsBlock(PlayoutBufferDelayMs()) && PlayBlock() == -1) return -1;
  _threshold.FinishCheck(!TrustsPosition());
  return 0;
}

int32_t WavePlayout::PlayBlock() {
  const int64_t startTicks = PerformanceCounter();
  {
    ScopedUnlock unlock(*_context.lock);
    // A refused request shows in the count that GetPlayoutData returns.
    static_cast<void>(_context.buffer->RequestPlayoutData(kWaveBlockFrames));
  }
  if (!StillRunning()) return -1;
  Block block;
  if (const int32_t frames = _context.buffer->GetPlayoutData(block); frames != kWaveBlockFrames) {
    _trace.Error("invalid number of output samples(%d)", frames);
  }
  _session.load.AddPlayoutTime(PerformanceCounter() - startTicks);
  WriteBlock(block);
  return 0;
}

void WavePlayout::WriteBlock(std::span<const int16_t> samples) {
  WaveBuffer& buffer = _buffers[_nextBuffer];
  std::ranges::copy(samples.first(buffer.Samples().size()), buffer.Samples().begin());
  const MMRESULT result = waveOutWrite(_port.Out(), &buffer.Header(), sizeof(WAVEHDR));
  if (!_port.Check(result, kTraceError, "Write", _nextBuffer)) {
    if (++_writeErrors > kMaxWriteErrors) {
      RaiseError();
      _utilityTrace.Error("kPlayoutError message posted: _writeErrors=%d", _writeErrors);
    }
    return;
  }
  _writeErrors = 0;
  _nextBuffer = (_nextBuffer + 1) % _buffers.size();
  _position.AddWritten(kWaveBlockFrames);
}

// --- Estimating the queue ---

int32_t WavePlayout::PlayoutBufferDelayMs() {
  if (!_state.running) return 0;
  // On failure the last position stands; any other would pass for a wrap.
  uint32_t played = _position.Played();
  _port.Check(_port.ReadPosition(played), kTraceWarning, "GetPosition()");
  const int32_t positionMs = _position.Update(played);
  if (_clockMonitor.Lags(played, positionMs, timeGetTime())) {
    DistrustPosition();
  }
  return ChooseEstimate(positionMs);
}

void WavePlayout::DistrustPosition() {
  // Counting headers is coarse, so it needs a longer queue.
  constexpr int kFloorsMs[] = {80, 100};
  const Tracer trace(kTraceUtility);
  if (++_useHeader <= std::ssize(kFloorsMs)) {
    _threshold.SetFloorMs(kFloorsMs[_useHeader - 1]);
    trace.DebugInfo("Modification #%d: _useHeader = %d, _minPlayBufDelay = %d", _useHeader,
                    _useHeader, _threshold.FloorMs());
  } else {
    trace.Warning("further actions are required!");
  }
  RaiseWarning();
  _utilityTrace.Warning(
      "kPlayoutWarning message posted: switching to alternative playout delay method");
}

int32_t WavePlayout::ChooseEstimate(int32_t positionMs) {
  // Headers that the driver is this slow to give back are worth a trace line.
  constexpr int32_t kSuspectExcessMs = 50;
  // On average a little over half of the oldest queued block has been played.
  constexpr int32_t kPlayedPartMs = 6;

  const auto headersMs =
      static_cast<int32_t>(kDeviceBlockMs * std::ranges::count_if(_buffers, [](WaveBuffer& buffer) {
                             return (buffer.Flags() & WHDR_INQUEUE) != 0;
                           }));
  if (headersMs - kSuspectExcessMs > positionMs && _estimateWarnings++ % 20 == 0) {
    _utilityTrace.Warning(
        "writtenSamples=%u, playedSamples=%u, msecInPlayoutBuffer=%i, ms_Header=%i",
        _position.Written(), _position.Played(), positionMs, headersMs);
  }
  if (!TrustsPosition()) return headersMs;
  if (headersMs >= positionMs) return positionMs;

  // The position claims more audio than the driver holds.
  if (_estimateWarnings % 100 == 0) {
    _utilityTrace.Warning(
        "_no_of_msecleft_warnings=%u, msecInPlayoutBuffer=%i ms_Header=%i (minBuffer=%i "
        "buffersize=%i writtenSamples=%u playedSamples=%u)",
        _estimateWarnings, positionMs, headersMs, _threshold.FloorMs(), _threshold.AdaptiveMs(),
        _position.Written(), _position.Played());
  }
  ++_estimateWarnings;
  return std::max(headersMs - kPlayedPartMs, 0);
}

// --- The device's own volume ---

bool WavePlayout::SupportsVolume() const {
  if (!_port.IsOpen()) {
    _trace.Warning("no open playout device exists => using default");
  }
  // The null handle reads as device 0 to this call and to the volume calls alike.
  WaveCapabilities capabilities;
  _port.Check(_port.ReadCapabilities(capabilities), kTraceWarning, "GetDevCaps()");
  if ((capabilities.support & WAVECAPS_VOLUME) == 0) {
    _trace.Error("device does not support volume control using the Wave API");
    return false;
  }
  if ((capabilities.support & WAVECAPS_LRVOLUME) == 0) {
    _trace.Warning("device does not support volume control on both channels");
  }
  return true;
}

int32_t WavePlayout::WriteVolume(uint16_t left, uint16_t right) {
  ScopedLock lock(*_context.lock);
  const DWORD volume = DWORD{right} << 16 | left;
  return SupportsVolume() &&
                 _port.Check(waveOutSetVolume(_port.Out(), volume), kTraceError, "SetVolume()")
             ? 0
             : -1;
}

int32_t WavePlayout::ReadVolume(uint16_t& left, uint16_t& right) {
  ScopedLock lock(*_context.lock);
  DWORD volume = 0;
  if (!SupportsVolume() ||
      !_port.Check(waveOutGetVolume(_port.Out(), &volume), kTraceError, "GetVolume()")) {
    return -1;
  }
  left = static_cast<uint16_t>(volume);
  right = static_cast<uint16_t>(volume >> 16);
  return 0;
}

}  // namespace kavrel
