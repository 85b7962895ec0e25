/*
 * Plays the video of an AVI file as a loop of two calls. TimeUntilNextVideoFrame reads a chunk
 * into _waitingFrame if none is there and says how long it has to wait, then GetVideoFromFile
 * unpacks that chunk and empties the slot. An empty payload is therefore the signal that the next
 * chunk may be read. Compressed chunks go through _videoDecoder, while I420 chunks are copied
 * directly, without any row padding. Starting a file sets up the decoder, the chunk buffer and a
 * fresh schedule, all under _lock.
 */
#include "utility/video_file_player_impl.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/tick_counter.h"
#include "utility/frame_scaler.h"

namespace kavrel {
namespace {

// This is 268435455 ms, about 74 hours. TimeUntilNextVideoFrame answers -1 for a longer wait,
// which also keeps its result within 32 bits.
constexpr int64_t kMaxWaitMs = (int64_t{1} << 28) - 1;
/// A tiny picture can be larger compressed than raw.
constexpr uint64_t kMinFrameBufferBytes = 16384;

/// Some writers store I420 with each row of each plane padded to a multiple of 4 bytes. A chunk of
/// exactly that size is such a picture.
constexpr uint32_t kRowAlignment = 4;

struct Plane {
  uint32_t width;
  uint32_t height;

  uint32_t PaddedRowBytes() const {
    // Rounds up to the next multiple of 4: a width of 5 gives 8 / 4 * 4 = 8, and a width of 8
    // gives 11 / 4 * 4 = 8.
    return (width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  }
};

/// Y, U and V. Only even sizes have chroma planes of exactly half the size, as I420Length counts.
std::optional<std::array<Plane, 3>> PlanesOf(uint32_t width, uint32_t height) {
  if (width % 2 != 0 || height % 2 != 0) return std::nullopt;
  const Plane chroma{width / 2, height / 2};
  return std::array{Plane{width, height}, chroma, chroma};
}

/// 0 where the padding is not known.
uint64_t PaddedI420Length(uint32_t width, uint32_t height) {
  const auto planes = PlanesOf(width, height);
  if (!planes) return 0;
  uint64_t length = 0;
  // For 6x2, Y takes 2 rows of 8 bytes and U and V one row of 4 bytes each, 24 in all against 18
  // without padding. The product is formed in 64 bits so that large sizes do not wrap.
  for (const Plane& plane : *planes) length += uint64_t{plane.PaddedRowBytes()} * plane.height;
  return length;
}

/// The picture in `padded` without its padding.
bool Unpad(std::span<const uint8_t> padded, uint32_t width, uint32_t height, VideoBuffer& out) {
  const auto planes = PlanesOf(width, height);
  // The exact size match is what keeps the row loop inside `padded`, since the loop itself checks
  // no bounds.
  if (!planes || padded.size() != PaddedI420Length(width, height) ||
      !out.Reserve(I420Length(width, height)))
    return false;
  auto to = out.Storage().begin();
  for (const Plane& plane : *planes) {
    for (uint32_t row = 0; row < plane.height; ++row) {
      to = std::ranges::copy(padded.first(plane.width), to).out;
      // Steps over the whole padded row, of which only the first `width` bytes were copied. The
      // last row has its padding too, so this never passes the end.
      padded = padded.subspan(plane.PaddedRowBytes());
    }
  }
  return out.SetLength(I420Length(width, height));
}

}  // namespace

VideoFilePlayerImpl::VideoFilePlayerImpl(uint32_t instanceId)
    : FilePlayerImpl(instanceId, AviFormat),
      _videoTrace(kTraceVideo, static_cast<int32_t>(instanceId)),
      _videoDecoder(instanceId) {}

int32_t VideoFilePlayerImpl::StartPlayingVideoFile(const char* fileName, bool loop,
                                                   bool videoOnly) {
  ScopedLock lock(*_lock);
  if (_mediaFile->StartPlayingVideoFile(fileName, loop, videoOnly, _format) != 0) return -1;
  ForgetAudioCodec();  // a file that played to its end has left its own
  if (SetUpVideoDecoder() != 0 || (!videoOnly && SetUpAudioDecoder() != 0)) {
    // StopPlayingFile enters _lock again on this thread, so the lock must allow nested entry.
    static_cast<void>(StopPlayingFile());  // The set-up's failure is the one reported.
    return -1;
  }
  // Resets framesRead to 0, so that the first chunk of this file starts the clock anew.
  _schedule = {.pacing = FramePacing(_videoCodec.maxFrameRate), .videoOnly = videoOnly};
  return 0;
}

int32_t VideoFilePlayerImpl::SetUpVideoDecoder() {
  if (_mediaFile->VideoCodecInst(_videoCodec) != 0) {
    return _videoTrace.Fail(
        "FilePlayerImpl::SetVideoDecoder() failed to retrieve Codec info of file data.");
  }
  // Must come before the payload type is used below, because this call fills it in when the file's
  // codec has none.
  if (_videoDecoder.SetDecodeCodec(_videoCodec, 1) != 0) {
    return _videoTrace.Fail("FilePlayerImpl::SetUpVideoDecoder() codec %s not supported",
                            _videoCodec.payloadName);
  }
  const Mpeg4Settings& mpeg4 = _videoCodec.mpeg4;
  // The configuration is stored with the receive codec registered just above, so the two calls
  // cannot change places.
  if (_videoCodec.type == kVideoCodecMPEG4 &&
      _videoDecoder.SetCodecConfigParameters(
          _videoCodec.payloadType, std::span(mpeg4.configBytes).first(mpeg4.configLength)) != 0) {
    return -1;
  }
  _waitingFrame = {.payloadType = _videoCodec.payloadType,
                   .encodedWidth = _videoCodec.width,
                   .encodedHeight = _videoCodec.height,
                   .codec = _videoCodec.type};
  const uint32_t width = _videoCodec.width;
  const uint32_t height = _videoCodec.height;
  // Room for the largest of the three: a 64x48 picture takes only 4608 bytes raw, so the minimum
  // of 16384 applies.
  return _waitingFrame.Allocate(std::max(
             {I420Length(width, height), PaddedI420Length(width, height), kMinFrameBufferBytes}))
             ? 0
             : -1;
}

int32_t VideoFilePlayerImpl::StopPlayingFile() {
  ScopedLock lock(*_lock);
  // The decoder and buffer go under the lock, so a GetVideoFromFile call that comes later finds an
  // empty payload and returns -1.
  _videoDecoder.Reset();
  _waitingFrame.payload.Free();
  return FilePlayerImpl::StopPlayingFile();
}

int32_t VideoFilePlayerImpl::TimeUntilNextVideoFrame() {
  ScopedLock lock(*_lock);
  // A chunk that is already waiting is kept, so asking repeatedly does not skip pictures.
  if (!IsPlayingFile() || (_waitingFrame.payload.Empty() && ReadNextFrame() != 0)) return -1;
  // Without audio the wall clock since the first read sets the pace; otherwise the pictures follow
  // _decodedMs. A frame scheduled for 81 ms gives a wait of 31 when 50 ms have played, and 0 when
  // 100 ms have.
  const int64_t playedMs =
      _schedule.videoOnly ? TickCounter::NowMs() - _schedule.firstFrameTimeMs : _decodedMs.load();
  const int64_t waitMs = _schedule.nextFrameMs - playedMs;
  return waitMs > kMaxWaitMs ? -1 : static_cast<int32_t>(std::max<int64_t>(waitMs, 0));
}

int32_t VideoFilePlayerImpl::ReadNextFrame() {
  VideoBuffer& payload = _waitingFrame.payload;
  // Goes in as the room available and comes back as the size of the chunk.
  uint32_t length = payload.Size();
  if (_mediaFile->PlayoutVideoData(reinterpret_cast<int8_t*>(payload.Storage().data()), length) !=
      0) {
    return _videoTrace.Fail(kTraceWarning,
                            "FilePlayerImpl::TimeUntilNextVideoFrame() error reading video data");
  }
  if (length == 0) return -1;  // the end of the file
  // The file fills at most the buffer.
  static_cast<void>(payload.SetLength(length));

  // The first frame starts the clock. Later due times add up from the previous due time, not from
  // the time of reading, so one late read does not delay all the frames after it.
  if (++_schedule.framesRead == 1) {
    _schedule.firstFrameTimeMs = TickCounter::NowMs();
    _schedule.nextFrameMs = 1;
  } else {
    _schedule.nextFrameMs += _schedule.pacing.DurationMs(_schedule.framesRead);
  }
  return 0;
}

int32_t VideoFilePlayerImpl::GetVideoFromFile(VideoFrame& videoFrame) {
  ScopedLock lock(*_lock);
  videoFrame.buffer.Clear();
  if (_waitingFrame.payload.Empty()) return -1;
  const int32_t result = Unpack(videoFrame);
  videoFrame.renderTimeMs = TickCounter::NowMs();
  // Emptied even if unpacking failed, so a bad chunk is passed over instead of being tried again.
  _waitingFrame.payload.Clear();
  return result;
}

int32_t VideoFilePlayerImpl::Unpack(VideoFrame& videoFrame) {
  if (_videoCodec.type != kVideoCodecI420) {
    // Compressed frames are stamped one frame interval apart, whatever the time at which they are
    // fetched.
    _waitingFrame.timeStamp += kVideoTicksPerMs * 1000 / _videoCodec.maxFrameRate;
    return _videoDecoder.Decode(videoFrame, _waitingFrame);
  }
  const auto chunk = _waitingFrame.payload.Bytes();
  const uint32_t width = _videoCodec.width;
  const uint32_t height = _videoCodec.height;
  const uint64_t pictureBytes = I420Length(width, height);
  // At 6x2 a chunk of 24 bytes is unpadded, one of 18 or 20 has its first 18 bytes taken, and one
  // of 17 fails. Where padding adds nothing, as at a width of 8, both sizes agree and the plain
  // copy is used.
  if (chunk.size() != pictureBytes && chunk.size() == PaddedI420Length(width, height)) {
    if (!Unpad(chunk, width, height, videoFrame.buffer)) return -1;
  } else if (chunk.size() < pictureBytes ||
             !videoFrame.buffer.Assign(chunk.first(static_cast<size_t>(pictureBytes)))) {
    return -1;
  }
  videoFrame.width = width;
  videoFrame.height = height;
  return 0;
}

int32_t VideoFilePlayerImpl::GetVideoFromFile(VideoFrame& videoFrame, uint32_t outWidth,
                                              uint32_t outHeight) {
  const int32_t result = GetVideoFromFile(videoFrame);
  // A successful decode may still yield no picture, and then there is nothing to scale.
  if (result != 0 || videoFrame.buffer.Empty()) return result;
  return FrameScaler::ResizeFrameIfNeeded(videoFrame, outWidth, outHeight);
}

int32_t VideoFilePlayerImpl::VideoCodecInst(VideoCodec& videoCodecInst) const {
  ScopedLock lock(*_lock);
  // The name is empty until a file's codec has been read. Stopping does not clear it, so the last
  // file's codec can still be queried.
  if (_videoCodec.Name().empty()) return -1;
  videoCodecInst = _videoCodec;
  return 0;
}

}  // namespace kavrel
