// An open decoder, built in or the application's.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/trace.h"
#include "video_coding/codec_interface.h"
#include "video_coding/receive/decoded_frame_callback.h"
#include "video_coding/receive/encoded_frame.h"

namespace kavrel::video {

/// Releases the codec when it goes.
class GenericDecoder {
 public:
  GenericDecoder(std::unique_ptr<VideoDecoder> decoder, int32_t traceId)
      : _trace(kTraceVideoCoding, traceId), _owned(std::move(decoder)), _decoder(*_owned) {}
  GenericDecoder(VideoDecoder& external, int32_t traceId)
      : _trace(kTraceVideoCoding, traceId), _decoder(external) {}
  ~GenericDecoder() { static_cast<void>(_decoder.Release()); }  // Releasing is best effort.

  [[nodiscard]] int32_t InitDecode(const VideoCodec& settings, int32_t numberOfCores,
                                   bool requireKeyFrame);
  /// Needed before Decode.
  [[nodiscard]] int32_t RegisterDecodeCompleteCallback(DecodedFrameCallback& callback);
  [[nodiscard]] int32_t SetCodecConfigParameters(const Mpeg4Settings& settings);
  /// kVideoCodecError for a frame that comes before a required key frame.
  [[nodiscard]] int32_t Decode(const EncodedFrame& frame);
  [[nodiscard]] int32_t Reset();
  /// A decoder that continues from here and reports to `callback`. Null if the codec has none.
  [[nodiscard]] std::unique_ptr<GenericDecoder> Clone(DecodedFrameCallback& callback);

 private:
  Tracer _trace;
  const std::unique_ptr<VideoDecoder> _owned;
  VideoDecoder& _decoder;
  DecodedFrameCallback* _callback = nullptr;  ///< The module's own, which outlives its decoders.
  bool _requireKeyFrame = false;
  bool _keyFrameDecoded = false;
};

}  // namespace kavrel::video
