// Core Audio's streams on the card.
#include <algorithm>

#include "kernel/objects.h"
#include "sound/com.h"
#include "sound/stream.h"

namespace win32 {
namespace {

// REFERENCE_TIME counts in units of 100 ns, so a millisecond has 10,000 of them.
constexpr REFERENCE_TIME kUnitsPerMs = 10'000;
constexpr REFERENCE_TIME kUnitsPerSecond = 1000 * kUnitsPerMs;

// The endpoint's first format is its mix format, so the list must not be empty: at(0) would throw.
// For 48,000 Hz stereo a frame has 4 bytes and a second 192,000. The caller frees the result with
// CoTaskMemFree.
WAVEFORMATEX* NewMixFormat(const SoundEndpoint& endpoint) {
  const auto [rateHz, channels] = endpoint.formats.at(0);
  const auto frameBytes = static_cast<WORD>(2 * channels);
  auto* format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  *format = {WAVE_FORMAT_PCM, channels, rateHz, rateHz * frameBytes, frameBytes, 16, 0};
  return format;
}

/// The endpoint buffer. For capture it keeps a whole second, more than it admits to, so that a
/// thread held up on a busy machine loses nothing.
struct ClientStream : SoundStream {
  // The buffer size is rounded down to whole frames: 48,000 Hz and 100 ms give 4,800, while 44,100
  // Hz and 15 ms give 661 rather than 661.5.
  ClientStream(EndpointRef ref, SoundFormat format, uint32_t bufferMs)
      : SoundStream(ref, format), bufferFrames(format.rateHz * bufferMs / 1000) {
    // Push adds a block as long as less than a second is queued, so with blocks of up to a second
    // the queue stays within two and need not reallocate.
    queue.reserve(2 * Samples(format.rateHz));
    lent.reserve(Samples(bufferFrames));
  }

  // The two vectors hold interleaved samples, while the API and `position` count frames. In stereo
  // 480 frames are 960 samples.
  size_t Samples(size_t frames) const { return frames * Format().channels; }
  UINT32 QueuedFrames() const { return static_cast<UINT32>(queue.size() / Format().channels); }

  // Expects whole frames. A part of a frame would shift the channels against each other and be
  // lost from `position`.
  void Drop(size_t samples) {
    queue.erase(queue.begin(), queue.begin() + static_cast<ptrdiff_t>(samples));
    position += samples / Format().channels;
  }

  // When the queue runs short, the rest of `samples` is left as the caller prepared it. The
  // position then moves only by what was really taken, so the clock stands still during an
  // underrun.
  void Pull(std::span<int16_t> samples) override {
    const size_t count = std::min(samples.size(), queue.size());
    std::copy_n(queue.begin(), count, samples.begin());
    Drop(count);
  }
  void Push(std::span<const int16_t> samples) override {
    // A block that arrives when a full second is waiting is dropped whole. It never enters the
    // queue, so `position` does not count it.
    if (QueuedFrames() < Format().rateHz) queue.insert(queue.end(), samples.begin(), samples.end());
  }
  void OnPeriod() override { event->Set(); }

  const UINT32 bufferFrames;
  std::shared_ptr<Event> event;
  std::vector<int16_t> queue;
  std::vector<int16_t> lent;  ///< Between GetBuffer and ReleaseBuffer.
  uint64_t position = 0;      ///< The frames that have left the queue.
};

// Shares ownership of the stream, so a service stays usable after its AudioClient is released,
// although the stream has been stopped by then.
template <typename Interface>
class Service : public ComObject<Interface> {
 public:
  explicit Service(std::shared_ptr<ClientStream> stream) : _stream(std::move(stream)) {}

 protected:
  template <typename Body>
  HRESULT Call(std::string_view call, Body body) const {
    return OnEndpoint(call, _stream->Endpoint(), [&](const SoundEndpoint& endpoint) {
      // Runs before the body, under the card's mutex, so that the queue and position the body
      // reads are those of the present moment.
      _stream->CatchUp();
      return body(*_stream, endpoint);
    });
  }

 private:
  const std::shared_ptr<ClientStream> _stream;
};

struct RenderClient : Service<IAudioRenderClient> {
  using Service::Service;

  HRESULT GetBuffer(UINT32 frames, BYTE** data) override {
    return Call("IAudioRenderClient::GetBuffer", [&](ClientStream& s, auto&) {
      // A non-empty `lent` is what marks a buffer as handed out. A request for 0 frames leaves it
      // empty, so the next GetBuffer is not out of order.
      if (!s.lent.empty()) return AUDCLNT_E_OUT_OF_ORDER;
      // ReleaseBuffer queues no more than was granted here, so a render stream's queue never
      // exceeds the buffer and the subtraction cannot wrap. With 4,800 frames of buffer and 3,840
      // queued, 960 can be had.
      if (frames > s.bufferFrames - s.QueuedFrames()) return AUDCLNT_E_BUFFER_TOO_LARGE;
      // Loud rubbish, so that a part left unwritten is heard.
      s.lent.assign(s.Samples(frames), 0x5555);
      return Answer(data, reinterpret_cast<BYTE*>(s.lent.data()));
    });
  }

  HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) override {
    return Call("IAudioRenderClient::ReleaseBuffer", [&](ClientStream& s, auto&) {
      // The count must be exactly what was lent, where Windows would also take fewer frames. After
      // a mismatch the buffer remains lent, and the caller can still release it properly.
      if (s.Samples(frames) != s.lent.size()) return AUDCLNT_E_OUT_OF_ORDER;
      // With this flag the caller need not have written anything, so the filler from GetBuffer
      // must be replaced before it is queued.
      if (flags & AUDCLNT_BUFFERFLAGS_SILENT) std::ranges::fill(s.lent, 0);
      s.queue.insert(s.queue.end(), s.lent.begin(), s.lent.end());
      s.lent.clear();
      return S_OK;
    });
  }
};

struct CaptureClient : Service<IAudioCaptureClient> {
  using Service::Service;

  HRESULT GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                    UINT64* captureTime) override {
    return Call("IAudioCaptureClient::GetBuffer", [&](ClientStream& s, const SoundEndpoint& e) {
      if (!s.lent.empty()) return AUDCLNT_E_OUT_OF_ORDER;
      const uint32_t rateHz = s.Format().rateHz;
      // One device period makes a packet: 480 frames at 48,000 Hz and 10 ms. Anything less stays
      // queued, and the caller gets a success code with 0 frames.
      const UINT32 packetFrames = rateHz * e.periodMs / 1000;
      *frames = s.QueuedFrames() < packetFrames ? 0 : packetFrames;
      if (*frames == 0) return AUDCLNT_S_BUFFER_EMPTY;

      // The capture time is that of the oldest queued frame, so the queue's length is taken off
      // the present: 960 frames at 48,000 Hz are 200,000 units, or 20 ms. Counter ticks are used
      // as 100 ns units here. The endpoint's `timestampErrorMs` then shifts the result.
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      *captureTime = now.QuadPart - s.QueuedFrames() * kUnitsPerSecond / rateHz +
                     e.timestampErrorMs * kUnitsPerMs;
      *position = s.position;
      *flags = e.flagsSilence ? DWORD{AUDCLNT_BUFFERFLAGS_SILENT} : 0;
      // The caller gets a copy, because a Push before ReleaseBuffer may move the queue's memory.
      // The packet stays in the queue, and counts as padding, until it is released.
      s.lent.assign(s.queue.data(), s.queue.data() + s.Samples(packetFrames));
      return Answer(data, reinterpret_cast<BYTE*>(s.lent.data()));
    });
  }

  HRESULT ReleaseBuffer(UINT32 frames) override {
    return Call("IAudioCaptureClient::ReleaseBuffer", [&](ClientStream& s, auto&) {
      if (s.Samples(frames) != s.lent.size()) return AUDCLNT_E_OUT_OF_ORDER;
      // Only now does the position move, so the next packet starts where this one ended.
      s.Drop(s.lent.size());
      s.lent.clear();
      return S_OK;
    });
  }
};

/// Counts bytes, as real endpoints do, so that a caller cannot mistake the units for frames.
struct AudioClock : Service<IAudioClock> {
  using Service::Service;

  HRESULT GetFrequency(UINT64* unitsPerSecond) override {
    return Call("IAudioClock::GetFrequency", [&](ClientStream& s, auto&) {
      // A sample has 2 bytes, so 48,000 Hz stereo gives 192,000 units per second. GetPosition uses
      // the same unit: after 24,000 frames it answers 96,000, which divided by the frequency is
      // half a second.
      return Answer(unitsPerSecond, 2 * s.Samples(s.Format().rateHz));
    });
  }
  HRESULT GetPosition(UINT64* position, UINT64*) override {
    return Call("IAudioClock::GetPosition", [&](ClientStream& s, auto&) {
      return Answer(position, 2 * s.Samples(s.position));
    });
  }
};

// Initialize creates the stream, and SetEventHandle must follow before Start. The methods that use
// OnEndpoint directly work without a stream, while those that go through Call fail until there is
// one.
class AudioClient : public ComObject<IAudioClient> {
 public:
  explicit AudioClient(EndpointRef ref) : _ref(ref) {}

  HRESULT GetMixFormat(WAVEFORMATEX** format) override {
    return OnEndpoint("IAudioClient::GetMixFormat", _ref,
                      [&](auto& e) { return Answer(format, NewMixFormat(e)); });
  }

  HRESULT IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX* format,
                            WAVEFORMATEX** closest) override {
    *closest = nullptr;
    return OnEndpoint("IAudioClient::IsFormatSupported", _ref, [&](auto& e) {
      // S_FALSE also passes the SUCCEEDED test, so callers have to compare with S_OK. The
      // suggested format that comes with it is theirs to free.
      if (AcceptedFormat(e, *format)) return S_OK;
      *closest = NewMixFormat(e);
      return S_FALSE;
    });
  }

  HRESULT Initialize(AUDCLNT_SHAREMODE, DWORD flags, REFERENCE_TIME bufferDuration, REFERENCE_TIME,
                     const WAVEFORMATEX* format, const GUID*) override {
    return OnEndpoint("IAudioClient::Initialize", _ref, [&](const SoundEndpoint& e) {
      // None of these refusals creates a stream, so a caller may try again on the same client, for
      // example with another format.
      if (_stream) return AUDCLNT_E_ALREADY_INITIALIZED;
      if (e.busy) return AUDCLNT_E_DEVICE_IN_USE;
      if (!(flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK)) return E_INVALIDARG;
      const auto accepted = AcceptedFormat(e, *format);
      if (!accepted) return AUDCLNT_E_UNSUPPORTED_FORMAT;
      // The time asked for is cut to whole milliseconds, and the endpoint's own buffer is the
      // minimum. With a `bufferMs` of 20, asking for 1,000,000 units gives 100 ms and asking for 0
      // gives 20 ms.
      const auto askedMs = static_cast<uint32_t>(bufferDuration / kUnitsPerMs);
      _stream = std::make_shared<ClientStream>(_ref, *accepted, std::max(askedMs, e.bufferMs));
      return S_OK;
    });
  }

  HRESULT SetEventHandle(HANDLE event) override {
    return Call("IAudioClient::SetEventHandle", [&](auto&) {
      // The stream shares ownership of the event, so the object outlives the caller's handle if
      // that is closed first.
      _stream->event = FindObject<Event>(event);
      return _stream->event ? S_OK : E_INVALIDARG;
    });
  }

  HRESULT GetService(REFIID type, void** service) override {
    return Call("IAudioClient::GetService", [&](auto&) {
      // A client serves one direction only, so asking a microphone for a render client fails with
      // E_NOINTERFACE. The clock is there for both.
      const bool renders = _ref.flow == Flow::kRender;
      if (type == typeid(IAudioClock)) return Answer(service, new AudioClock(_stream));
      if (type == typeid(IAudioRenderClient) && renders)
        return Answer(service, new RenderClient(_stream));
      if (type == typeid(IAudioCaptureClient) && !renders)
        return Answer(service, new CaptureClient(_stream));
      return E_NOINTERFACE;
    });
  }

  HRESULT GetBufferSize(UINT32* frames) override {
    return Call("IAudioClient::GetBufferSize",
                [&](auto&) { return Answer(frames, _stream->bufferFrames); });
  }

  HRESULT GetStreamLatency(REFERENCE_TIME* latency) override {
    return Call("IAudioClient::GetStreamLatency",
                [&](auto& e) { return Answer(latency, e.latencyMs * kUnitsPerMs); });
  }

  HRESULT GetDevicePeriod(REFERENCE_TIME* period, REFERENCE_TIME* minimum) override {
    return OnEndpoint("IAudioClient::GetDevicePeriod", _ref, [&](auto& e) {
      *minimum = e.periodMs * kUnitsPerMs;
      return Answer(period, *minimum);
    });
  }

  HRESULT GetCurrentPadding(UINT32* frames) override {
    return Call("IAudioClient::GetCurrentPadding",
                [&](auto&) { return Answer(frames, _stream->QueuedFrames()); });
  }

  HRESULT Start() override {
    return Call("IAudioClient::Start", [&](auto& e) {
      if (_stream->IsRunning()) return AUDCLNT_E_NOT_STOPPED;
      if (!_stream->event) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
      _stream->Start(std::chrono::milliseconds(e.periodMs));
      return S_OK;
    });
  }

  HRESULT Stop() override {
    // Declared outside the body so that the timer is destroyed after Call has released the card's
    // mutex. Destroying it inside could hang if that waits for a callback which itself wants the
    // mutex.
    std::unique_ptr<Timer> timer;
    return Call("IAudioClient::Stop", [&](auto&) {
      timer = _stream->Stop();
      return timer ? S_OK : S_FALSE;
    });
  }

  HRESULT Reset() override {
    return Call("IAudioClient::Reset", [&](auto&) {
      // Stop keeps the queue and position, so that Start resumes where it left off; this is the
      // call that empties them. A buffer still lent is not affected and must be released as usual.
      if (_stream->IsRunning()) return AUDCLNT_E_NOT_STOPPED;
      _stream->queue.clear();
      _stream->position = 0;
      return S_OK;
    });
  }

 private:
  ~AudioClient() override {
    // Declared before the lock, and so destroyed after it, for the same reason as in Stop. The
    // stream is stopped explicitly because services may keep it alive.
    std::unique_ptr<Timer> timer;
    const std::lock_guard lock(TheCard().mutex);
    if (_stream) timer = _stream->Stop();
  }

  /// For the methods that need Initialize first.
  template <typename Body>
  HRESULT Call(std::string_view call, Body body) {
    return OnEndpoint(call, _ref, [&](const SoundEndpoint& endpoint) -> HRESULT {
      if (!_stream) return AUDCLNT_E_NOT_INITIALIZED;
      _stream->CatchUp();
      return body(endpoint);
    });
  }

  const EndpointRef _ref;
  std::shared_ptr<ClientStream> _stream;
};

}  // namespace

IAudioClient* NewAudioClient(EndpointRef endpoint) { return new AudioClient(endpoint); }

}  // namespace win32
