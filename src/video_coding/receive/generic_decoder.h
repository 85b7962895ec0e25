// The module's handle on an open decoder, and the way from the decoder to the application.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "video_coding/receive/encoded_frame.h"
#include "video_coding/receive/timestamp_map.h"
#include "video_coding/receive/video_timing.h"
#include "video_coding/video_callbacks.h"
#include "video_coding/video_codec_interface.h"

namespace kavrel::video {

/// Gives each picture its render time, measures how long it took, and passes it on. An external
/// decoder may call from a thread of its own; `_lock` guards all but the picture id.
class DecodedFrameCallback final : public DecodeCompleteCallback {
 public:
  explicit DecodedFrameCallback(VideoTiming& timing) : _timing(timing) {}

  void SetUserCallback(VideoReceiveCallback* callback);
  void MapTimestamp(uint32_t timestamp, FrameInformation information);
  std::optional<FrameInformation> PopTimestamp(uint32_t timestamp);
  /// For a decoder that starts afresh, whose timestamps may lie anywhere.
  void ForgetTimestamps();
  uint64_t LastReceivedPictureId() const { return _lastPictureId; }

  int32_t Decoded(RawVideoImage& image) override;
  int32_t ReceivedDecodedReferenceFrame(uint64_t pictureId) override;
  int32_t ReceivedDecodedFrame(uint64_t pictureId) override;

 private:
  VideoTiming& _timing;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  VideoReceiveCallback* _callback = nullptr;
  TimestampMap _timestamps;
  VideoFrame _picture;
  std::atomic<uint64_t> _lastPictureId = 0;
};

/// Releases its decoder when it goes. A callback is registered before the first frame.
class GenericDecoder {
 public:
  /// `external` says that the decoder is the application's kind, as a copy of its decoder is.
  GenericDecoder(int32_t traceId, std::unique_ptr<VideoDecoder> decoder, bool external = false)
      : _trace(kTraceVideoCoding, traceId),
        _owned(std::move(decoder)),
        _decoder(*_owned),
        _external(external) {}
  GenericDecoder(int32_t traceId, VideoDecoder& external)
      : _trace(kTraceVideoCoding, traceId), _decoder(external), _external(true) {}
  ~GenericDecoder() { _decoder.Release(); }

  int32_t InitDecode(const VideoCodec& settings, int32_t numberOfCores, bool requireKeyFrame);
  int32_t RegisterDecodeCompleteCallback(DecodedFrameCallback& callback);
  int32_t Decode(const EncodedFrame& frame);
  int32_t Reset();
  int32_t SetCodecConfigParameters(const uint8_t* buffer, int32_t size) {
    return _decoder.SetCodecConfigParameters(buffer, size);
  }
  /// A decoder in the same state that reports to `callback`; null when the codec cannot provide
  /// one.
  std::unique_ptr<GenericDecoder> Copy(DecodedFrameCallback& callback) const;
  bool IsExternal() const { return _external; }

 private:
  const Tracer _trace;
  const std::unique_ptr<VideoDecoder> _owned;  // null for the application's decoder
  VideoDecoder& _decoder;
  const bool _external;
  DecodedFrameCallback* _callback = nullptr;
  bool _requireKeyFrame = false;
  bool _keyFrameDecoded = false;
};

}  // namespace kavrel::video
