// What Wave playout and recording have in common: opening the device, handing the start over to
// the audio thread, and closing again.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "audio_device/audio_stream.h"
#include "audio_device/windows/load_meter.h"
#include "audio_device/windows/wave/wave_buffers.h"
#include "audio_device/windows/wave/wave_endpoint.h"
#include "audio_device/windows/wave/wave_positions.h"
#include "platform/event.h"

namespace kavrel {

/// Shared by the two streams, under the device lock.
struct WaveSession {
  const int64_t ticksPerSecond = PerformanceFrequency();
  LoadMeter load;
  ClockDrift drift;
  /// Has the audio thread make a pass at once. Needs no lock.
  std::function<void()> wakeAudioThread;
};

class WaveStream : public AudioStream {
 public:
  /// For the audio thread: primes and starts the device if Start is waiting for that, and returns
  /// true. Priming there keeps the time from it to the first regular pass short.
  bool StartIfRequested(uint32_t nowMs);

 protected:
  WaveStream(DeviceContext& context, Direction direction, WaveEndpoint& endpoint,
             WaveSession& session);

  /// All under the device lock: after the device has been opened, on the audio thread to start it,
  /// and before it is closed.
  [[nodiscard]] virtual bool SetUp() = 0;
  virtual void Prime(uint32_t nowMs) = 0;
  virtual void Halt(bool wasRunning) = 0;

  void UnprepareAll();
  /// After a call into the engine: false, with a trace line, if the stream was stopped meanwhile.
  bool StillRunning() const;
  /// Raises a health flag, noting in the trace if the last one has not been collected yet.
  void RaiseWarning();
  void RaiseError();

  WaveEndpoint& _endpoint;
  WaveSession& _session;
  const Tracer& _utilityTrace;
  /// Before the port, which must let go of them first.
  WaveBufferRing _buffers;
  WavePort _port;
  /// As the device was opened.
  uint8_t _channels = 1;
  uint32_t _lastServedMs = 0;

 private:
  [[nodiscard]] int32_t Open() override;
  [[nodiscard]] int32_t Run() override;
  [[nodiscard]] int32_t Close() override;
  void TraceOpenDevice() const;

  std::atomic<bool> _startRequested = false;
  const std::unique_ptr<EventWrapper> _started = EventWrapper::Create();
};

}  // namespace kavrel
