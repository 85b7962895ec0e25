// An encoded frame on its way to a decoder.
#pragma once

#include <cstdint>

#include "video_coding/video_callbacks.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

struct EncodedFrame : EncodedVideoImage {
  /// Back to the state at creation, keeping the storage.
  void Reset();
  /// Takes what one of its packets says about the frame.
  void SetCodecHeader(const RTPVideoHeader& header);

  int32_t Store(VideoFrameStorageCallback& callback) const;
  int32_t LoadStored(const StoredVideoFrame& stored);

  int64_t renderTimeMs = -1;
  uint8_t payloadType = 0;
  bool missingFrame = false;  ///< a frame before this one was lost
  CodecSpecificInfo codecSpecific;
  VideoCodecType codec = kVideoCodecNone;
};

}  // namespace kavrel::video
