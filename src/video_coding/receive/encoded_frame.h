// An encoded frame on its way to the decoder, from the jitter buffer or from storage.
#pragma once

#include <cstdint>

#include "video_coding/video_coding_callbacks.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

struct EncodedFrame : EncodedVideoImage {
  /// Back to a new frame, but with the storage that it has.
  void Reset();
  /// Takes what a packet's payload-format header says about the whole frame.
  void SetCodecHeader(const RTPVideoHeader& header);
  /// Hands the application a copy.
  [[nodiscard]] int32_t Store(VideoFrameStorageCallback& storage) const;
  [[nodiscard]] int32_t LoadStored(const StoredVideoFrame& stored);

  /// Whether decoding it leaves the decoder as the encoder expects it to be.
  bool Intact() const { return completeFrame && !missingFrame; }

  int64_t renderTimeMs = -1;
  uint8_t payloadType = 0;
  bool missingFrame = false;  ///< a frame before this one was lost
  CodecSpecificInfo codecInfo;
  VideoCodecType codec = kVideoCodecNone;
};

}  // namespace kavrel::video
