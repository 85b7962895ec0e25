// The waveIn and waveOut devices of the card.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "kernel/faults.h"
#include "kernel/objects.h"
#include "sound/stream.h"

namespace win32 {
namespace {

constexpr std::chrono::milliseconds kPeriod{10};
constexpr UINT kQueryInstanceId = 2065;
constexpr UINT kQueryInstanceIdSize = 2066;

// The owner of a queued header polls it from its own thread.
DWORD FlagsOf(WAVEHDR& header) { return std::atomic_ref(header.dwFlags).load(); }
// The store is sequentially consistent, so a thread that loads the new flags also sees the samples
// copied before it.
void Publish(DWORD& field, DWORD value) { std::atomic_ref(field).store(value); }

// A first-in, first-out queue of the caller's buffers behind a SoundStream. It holds only
// pointers, so a header and its data must stay in place until the header is returned. Playing and
// recording share Move and differ just in the direction of the copy.
class WaveStream : public KernelObject, public SoundStream {
 public:
  using SoundStream::SoundStream;

  bool HasQueuedHeaders() const { return !_queue.empty(); }
  // Samples take two bytes, so 1920 bytes in stereo are 480 frames. Only sound that went through a
  // header counts, and the position stands still while the queue is empty.
  uint64_t MovedFrames() const { return _movedBytes / (2 * Format().channels); }

  MMRESULT Enqueue(WAVEHDR& header) {
    if (!(FlagsOf(header) & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (FlagsOf(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Replaces all the flags, which also clears WHDR_DONE from an earlier use.
    Publish(header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    _queue.push_back(&header);
    return MMSYSERR_NOERROR;
  }

  // Marks every queued header as done, in order, whether or not its data was used up, and sets the
  // position back to zero.
  void ReturnAllHeaders() {
    while (HasQueuedHeaders()) ReturnHeader();
    _movedBytes = 0;
  }

 private:
  void Pull(std::span<int16_t> samples) override {
    auto* target = reinterpret_cast<char*>(samples.data());
    Move(samples.size_bytes(),
         [&](char* data, size_t at, size_t count) { std::memcpy(target + at, data, count); });
  }

  void Push(std::span<const int16_t> samples) override {
    const auto* source = reinterpret_cast<const char*>(samples.data());
    Move(samples.size_bytes(),
         [&](char* data, size_t at, size_t count) { std::memcpy(data, source + at, count); });
    // Shows how far the first buffer has been filled before it is complete. The endpoint is sure
    // to exist, as Push is reached only through Advance, which has just found it under the same
    // lock.
    if (HasQueuedHeaders() && TheCard().Find(Endpoint())->showsPartialBuffers) {
      Publish(_queue.front()->dwBytesRecorded, _offset);
    }
  }

  // Spreads one piece over as many headers as it takes. With 960 bytes to move and 400 left in the
  // first buffer, that one is completed and returned and the next gets 560. When the queue runs
  // dry the rest stays silent in playback and is lost in recording.
  template <typename Copy>
  void Move(size_t bytes, Copy copy) {
    for (size_t at = 0; at < bytes && HasQueuedHeaders();) {
      const WAVEHDR& header = *_queue.front();
      const auto count =
          static_cast<DWORD>(std::min<size_t>(bytes - at, header.dwBufferLength - _offset));
      copy(header.lpData + _offset, at, count);
      at += count;
      _movedBytes += count;
      _offset += count;
      // A header of length zero also meets this test, so it is returned at once and can't hold up
      // the loop.
      if (_offset == header.dwBufferLength) ReturnHeader();
    }
  }

  // The queue must not be empty. A capture header reports the bytes it really received, which
  // after a reset can be fewer than its length.
  void ReturnHeader() {
    WAVEHDR& header = *_queue.front();
    _queue.erase(_queue.begin());
    Publish(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    if (Endpoint().flow == Flow::kCapture) Publish(header.dwBytesRecorded, _offset);
    _offset = 0;
  }

  std::vector<WAVEHDR*> _queue;
  DWORD _offset = 0;  ///< In bytes, into the first queued buffer.
  uint64_t _movedBytes = 0;
};

/// One call, by the name under which a test can make it fail.
struct WaveCall {
  // Handles of the other direction are refused, and device numbers count within this direction.
  Flow flow;
  std::string_view name;

  // The shared pointer keeps the stream alive for the caller even if its handle is closed
  // meanwhile.
  std::shared_ptr<WaveStream> FindStream(void* handle) const {
    auto stream = FindObject<WaveStream>(handle);
    return stream && stream->Endpoint().flow == flow ? stream : nullptr;
  }

  // The first argument may be an open handle or a device number in the same parameter. It is tried
  // as a handle first; if no stream of this direction answers, its value becomes an index, so 1
  // means the second endpoint.
  template <typename Body>
  MMRESULT OnDevice(void* deviceOrHandle, Body body) const {
    if (MustFail(name)) return MMSYSERR_ERROR;
    const auto stream = FindStream(deviceOrHandle);
    const std::lock_guard lock(TheCard().mutex);
    SoundEndpoint* endpoint = TheCard().Find(
        stream ? stream->Endpoint() : EndpointRef{flow, reinterpret_cast<size_t>(deviceOrHandle)});
    return endpoint ? body(*endpoint) : MMSYSERR_BADDEVICEID;
  }

  // Catches the stream up before `body` runs, so queue and position are current when it looks at
  // them. A body that stops the stream takes a second parameter, in which it leaves the timer.
  template <typename Body>
  MMRESULT OnStream(void* handle, Body body) const {
    if (MustFail(name)) return MMSYSERR_ERROR;
    const auto stream = FindStream(handle);
    if (!stream) return MMSYSERR_INVALHANDLE;
    // Outlives the lock.
    std::unique_ptr<Timer> stoppedTimer;
    // Locals are destroyed in reverse order, so a stopped timer goes only after the mutex is
    // released. Tick locks that same mutex.
    const std::lock_guard lock(TheCard().mutex);
    stream->CatchUp();
    if constexpr (std::is_invocable_v<Body, WaveStream&>) {
      return body(*stream);
    } else {
      return body(*stream, stoppedTimer);
    }
  }
};

constexpr WaveCall Out(std::string_view name) { return {Flow::kRender, name}; }
constexpr WaveCall In(std::string_view name) { return {Flow::kCapture, name}; }

// Converts, stores and reports success in one expression, so that a body can end with it. The cast
// narrows without a check.
template <typename T, typename Value>
MMRESULT Give(T& result, Value value) {
  result = static_cast<T>(value);
  return MMSYSERR_NOERROR;
}

UINT DeviceCount(Flow flow) {
  const std::lock_guard lock(TheCard().mutex);
  return static_cast<UINT>(TheCard().Endpoints(flow).size());
}

MMRESULT Describe(const SoundEndpoint& endpoint, WAVEINCAPSW& caps) {
  const auto has = [&](SoundFormat format) {
    return std::ranges::count(endpoint.formats, format) > 0;
  };
  caps = {};
  CopyName(caps.szPname, endpoint.name);
  // Only the two 48000 Hz formats are announced here, even if the endpoint has others.
  caps.dwFormats =
      (has({48000, 1}) ? WAVE_FORMAT_48M16 : 0) | (has({48000, 2}) ? WAVE_FORMAT_48S16 : 0);
  // The first format decides the channel count. An endpoint without formats makes `at` throw.
  return Give(caps.wChannels, endpoint.formats.at(0).channels);
}

MMRESULT ErrorText(MMRESULT error, WCHAR* text, UINT size) {
  CopyName({text, size}, L"Multimedia error " + std::to_wstring(error) + L".");
  return MMSYSERR_NOERROR;
}

MMRESULT Message(WaveCall call, void* device, UINT message, DWORD_PTR data, DWORD_PTR size) {
  return call.OnDevice(device, [&](const SoundEndpoint& endpoint) {
    // Counts the terminating zero: an ID of 10 characters needs 22 bytes. A caller asks for this
    // size first and then passes a buffer at least as large.
    const size_t bytes = (endpoint.id.size() + 1) * sizeof(WCHAR);
    if (!TheCard().setup.hasCoreAudio) return MMSYSERR_NOTSUPPORTED;
    if (message == kQueryInstanceIdSize) return Give(*reinterpret_cast<DWORD*>(data), bytes);
    // From here on `data` is the caller's buffer, so both an unknown message and too small a size
    // must be turned away first.
    if (message != kQueryInstanceId || size < bytes) return MMSYSERR_INVALPARAM;
    std::memcpy(reinterpret_cast<void*>(data), endpoint.id.c_str(), bytes);
    return MMSYSERR_NOERROR;
  });
}

template <typename Handle>
MMRESULT Open(WaveCall call, Handle* handle, UINT device, const WAVEFORMATEX& format, DWORD flags) {
  if (MustFail(call.name)) return MMSYSERR_ERROR;
  Card& card = TheCard();
  const std::lock_guard lock(card.mutex);
  const bool forCommunication = flags & WAVE_MAPPED_DEFAULT_COMMUNICATION_DEVICE;
  if (forCommunication && !card.setup.hasCoreAudio) return MMSYSERR_INVALFLAG;

  // The mapper stands for the card's default device, which may not exist; `ref` is then empty and
  // the open fails like one with a wrong number.
  const auto ref = device == WAVE_MAPPER ? card.Default(call.flow, forCommunication)
                                         : EndpointRef{call.flow, device};
  const SoundEndpoint* endpoint = ref ? card.Find(*ref) : nullptr;
  if (!endpoint || endpoint->unplugged) return MMSYSERR_BADDEVICEID;
  const auto accepted = AcceptedFormat(*endpoint, format);
  if (!accepted) return WAVERR_BADFORMAT;
  // A query has passed all the checks of a real open but creates nothing, and `handle` is not
  // written.
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  // The new stream is not running yet. waveOutWrite or waveInStart sets it going.
  return Give(*handle, OpenHandle(std::make_shared<WaveStream>(*ref, *accepted)));
}

MMRESULT Close(WaveCall call, void* handle) {
  return call.OnStream(handle, [&](WaveStream& stream, auto& stoppedTimer) {
    // OnStream has just caught up, so buffers finished by now are already returned and don't block
    // the close.
    if (stream.HasQueuedHeaders()) return WAVERR_STILLPLAYING;
    // The stream must be stopped before it is destroyed, and stopping also takes its pointer off
    // the card's list. The shared pointer in OnStream keeps it alive past CloseHandle until the
    // call ends.
    stoppedTimer = stream.Stop();
    CloseHandle(handle);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT Reset(WaveCall call, void* handle) {
  return call.OnStream(handle, [&](WaveStream& stream, auto& stoppedTimer) {
    // Stopping first lets the sound due up to this moment move through the headers before they are
    // handed back.
    stoppedTimer = stream.Stop();
    stream.ReturnAllHeaders();
    return MMSYSERR_NOERROR;
  });
}

MMRESULT DeviceOf(WaveCall call, void* handle, UINT* device) {
  return call.OnStream(handle,
                       [&](WaveStream& stream) { return Give(*device, stream.Endpoint().index); });
}

MMRESULT Position(WaveCall call, void* handle, MMTIME* time) {
  return call.OnStream(handle, [&](WaveStream& stream) {
    const SoundEndpoint* e = TheCard().Find(stream.Endpoint());
    if (!e || time->wType != TIME_SAMPLES) return MMSYSERR_INVALPARAM;
    const auto frames =
        static_cast<uint64_t>(static_cast<double>(stream.MovedFrames()) * e->positionRatio);
    // The counter wraps like one of limited width. With 27 bits and a first position of 134217000,
    // it reads 272 after 1000 frames. The shift needs positionBits below 64.
    return Give(time->u.sample, (e->firstPosition + frames) % (uint64_t{1} << e->positionBits));
  });
}

MMRESULT SetPrepared(WaveCall call, void* handle, WAVEHDR* header, bool prepared) {
  return call.OnStream(handle, [&](WaveStream&) {
    const DWORD flags = FlagsOf(*header);
    // A queued header is left untouched: preparing it again succeeds, while unpreparing it is
    // refused.
    if (flags & WHDR_INQUEUE) return prepared ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
    // Preparing drops all other flags, WHDR_DONE included; unpreparing removes only its own.
    Publish(header->dwFlags, prepared ? WHDR_PREPARED : flags & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  });
}

}  // namespace
}  // namespace win32

using namespace win32;

UINT waveOutGetNumDevs() { return DeviceCount(Flow::kRender); }
UINT waveInGetNumDevs() { return DeviceCount(Flow::kCapture); }

MMRESULT waveOutGetDevCapsW(UINT_PTR deviceOrHandle, WAVEOUTCAPSW* caps, UINT) {
  return Out(__func__).OnDevice(
      reinterpret_cast<void*>(deviceOrHandle), [&](const SoundEndpoint& e) {
        // Survives the reset in Describe, which clears only the fields of WAVEINCAPSW.
        caps->dwSupport = e.hasWaveVolume ? WAVECAPS_VOLUME | WAVECAPS_LRVOLUME : 0;
        return Describe(e, *caps);
      });
}
MMRESULT waveInGetDevCapsW(UINT_PTR deviceOrHandle, WAVEINCAPSW* caps, UINT) {
  return In(__func__).OnDevice(reinterpret_cast<void*>(deviceOrHandle),
                               [&](const SoundEndpoint& e) { return Describe(e, *caps); });
}

MMRESULT waveOutGetErrorTextW(MMRESULT error, WCHAR* text, UINT size) {
  return ErrorText(error, text, size);
}
MMRESULT waveInGetErrorTextW(MMRESULT error, WCHAR* text, UINT size) {
  return ErrorText(error, text, size);
}

MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR data, DWORD_PTR size) {
  return Message(Out(__func__), device, message, data, size);
}
MMRESULT waveInMessage(HWAVEIN device, UINT message, DWORD_PTR data, DWORD_PTR size) {
  return Message(In(__func__), device, message, data, size);
}

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR,
                     DWORD_PTR, DWORD flags) {
  return Open(Out(__func__), handle, device, *format, flags);
}
MMRESULT waveInOpen(HWAVEIN* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR, DWORD_PTR,
                    DWORD flags) {
  return Open(In(__func__), handle, device, *format, flags);
}

MMRESULT waveOutClose(HWAVEOUT handle) { return Close(Out(__func__), handle); }
MMRESULT waveInClose(HWAVEIN handle) { return Close(In(__func__), handle); }

MMRESULT waveOutReset(HWAVEOUT handle) { return Reset(Out(__func__), handle); }
MMRESULT waveInReset(HWAVEIN handle) { return Reset(In(__func__), handle); }

MMRESULT waveOutGetID(HWAVEOUT handle, UINT* device) {
  return DeviceOf(Out(__func__), handle, device);
}
MMRESULT waveInGetID(HWAVEIN handle, UINT* device) {
  return DeviceOf(In(__func__), handle, device);
}

MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME* time, UINT) {
  return Position(Out(__func__), handle, time);
}
MMRESULT waveInGetPosition(HWAVEIN handle, MMTIME* time, UINT) {
  return Position(In(__func__), handle, time);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT) {
  return SetPrepared(Out(__func__), handle, header, true);
}
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT) {
  return SetPrepared(In(__func__), handle, header, true);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT) {
  return SetPrepared(Out(__func__), handle, header, false);
}
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT) {
  return SetPrepared(In(__func__), handle, header, false);
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT) {
  return Out(__func__).OnStream(handle, [&](WaveStream& stream) {
    // The first write starts the clock and later ones find it running. It keeps running on an
    // empty queue, playing silence, until a reset or a close.
    stream.Start(kPeriod);
    return stream.Enqueue(*header);
  });
}

MMRESULT waveOutSetVolume(HWAVEOUT deviceOrHandle, DWORD volume) {
  // The value is stored as it came and returned unchanged by waveOutGetVolume.
  return Out(__func__).OnDevice(deviceOrHandle,
                                [&](SoundEndpoint& e) { return Give(e.waveVolume, volume); });
}

MMRESULT waveOutGetVolume(HWAVEOUT deviceOrHandle, DWORD* volume) {
  return Out(__func__).OnDevice(deviceOrHandle,
                                [&](SoundEndpoint& e) { return Give(*volume, e.waveVolume); });
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT) {
  // Doesn't start the stream, so buffers can be queued ahead of waveInStart.
  return In(__func__).OnStream(handle, [&](WaveStream& stream) { return stream.Enqueue(*header); });
}

MMRESULT waveInStart(HWAVEIN handle) {
  return In(__func__).OnStream(handle, [&](WaveStream& stream) {
    stream.Start(kPeriod);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveInStop(HWAVEIN handle) {
  return In(__func__).OnStream(handle, [&](WaveStream& stream, auto& stoppedTimer) {
    // Queued headers stay where they are, a partly filled one too, and a later start goes on
    // filling at the same offset.
    stoppedTimer = stream.Stop();
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerGetID(HMIXEROBJ waveHandle, UINT* mixer, DWORD flags) {
  const WaveCall call = flags == MIXER_OBJECTF_HWAVEOUT ? Out(__func__) : In(__func__);
  // Needed because OnDevice would take a value that is no handle for a device number.
  if (!call.FindStream(waveHandle)) return MMSYSERR_INVALHANDLE;
  return call.OnDevice(waveHandle, [&](const SoundEndpoint& e) { return Give(*mixer, e.mixer); });
}
