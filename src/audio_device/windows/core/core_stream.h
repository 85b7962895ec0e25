// What the render and the capture stream of Core Audio have in common: an audio client in shared,
// event-driven mode, and a time-critical thread that serves it whenever the endpoint signals.
#pragma once

#include <audioclient.h>

#include <cstdint>

#include "audio_device/audio_stream.h"
#include "audio_device/windows/core/core_endpoint.h"
#include "audio_device/windows/core/multimedia_scheduler.h"
#include "audio_device/windows/core/stream_format.h"
#include "audio_device/windows/load_meter.h"
#include "audio_device/windows/system_thread.h"

namespace kavrel {

/// Shared by the two streams, under the device lock.
struct CoreSession {
  explicit CoreSession(const Tracer& trace) : scheduler(trace) {}

  const MultimediaScheduler scheduler;
  LoadMeter load;
  StreamFormat playoutFormat;
  StreamFormat recordingFormat;
  /// The part of a frame of clock drift that has not been reported yet.
  float driftRemainder = 0;
};

/// The thread holds the device lock for every use of the clients and lets go of it around the calls
/// into the engine. A thread that outstays Stop may find the clients gone when it has the lock
/// again.
class CoreStream : public AudioStream {
 public:
  /// False if the system had no events to give at construction.
  bool HasEvents() const { return _samplesReady && _started && _shutdown; }
  /// Under the device lock.
  void PreferChannels(uint8_t channels) { _preferredChannels = channels; }
  void ReleaseClients();
  /// Ends the stream's threads. False if one is still busy; it is then kept, to be waited for
  /// again.
  [[nodiscard]] virtual bool EndThreads();

 protected:
  /// In 100 ns units, as Core Audio counts time.
  static constexpr REFERENCE_TIME kUnitsPerMs = 10000;

  struct Timing {
    REFERENCE_TIME latency = 0;
    REFERENCE_TIME period = 0;
  };

  CoreStream(DeviceContext& context, Direction direction, CoreEndpoint& endpoint,
             CoreSession& session);

  [[nodiscard]] int32_t Open() override;
  [[nodiscard]] virtual bool StartThreads();

  /// Under the device lock: the direction's part of opening and closing the client.
  [[nodiscard]] virtual HRESULT InitializeClient(const WAVEFORMATEX& format) = 0;
  [[nodiscard]] virtual HRESULT AcquireService() = 0;
  virtual void ReleaseService() = 0;
  /// On the thread, under the device lock: before the stream starts, and at each signal from the
  /// endpoint. A failure ends the thread.
  [[nodiscard]] virtual HRESULT Prepare() = 0;
  [[nodiscard]] virtual HRESULT Transfer() = 0;
  /// On the thread, without the lock, before a normal stop.
  virtual void Drain() {}

  Timing ReadTiming() const;
  /// For Transfer, which would never run out of work if the engine were slower than real time.
  bool ShutdownRequested() const {
    return WaitForSingleObject(_shutdown.get(), 0) == WAIT_OBJECT_0;
  }
  /// The result for a thread that finds its clients released.
  [[nodiscard]] HRESULT ClientsLost() const;

  CoreSession& _session;
  StreamFormat& _format;
  ComPtr<IAudioClient> _client;
  /// The size of the endpoint buffer; known from Prepare on.
  uint32_t _bufferFrames = 0;

 private:
  [[nodiscard]] int32_t Run() override;
  [[nodiscard]] int32_t Close() override;

  [[nodiscard]] HRESULT OpenClient();
  void PublishFormat();
  const char* ThreadName() const;
  const char* TraceTag() const { return Word("[REND]", "[CAPT]"); }
  void ThreadMain();
  [[nodiscard]] HRESULT StartClient();
  [[nodiscard]] bool ServeUntilShutdown();
  void EndStream(bool normalEnd);

  CoreEndpoint& _endpoint;
  uint8_t _preferredChannels = 2;
  const SystemHandle _samplesReady = MakeEvent(EventReset::kAutomatic);
  const SystemHandle _started = MakeEvent(EventReset::kAutomatic);
  const SystemHandle _shutdown = MakeEvent(EventReset::kManual);
  SystemThread _thread;
};

}  // namespace kavrel
