#include "video_coding/receive/encoded_frame.h"

namespace kavrel::video {

void EncodedFrame::Reset() {
  *this = EncodedFrame();  // assigning a VideoBuffer keeps the target's storage
}

void EncodedFrame::SetCodecHeader(const RTPVideoHeader& header) {
  if (header.codec != kRTPVideoVP8) {
    codecSpecific = {};
    return;
  }
  codecSpecific.codecType = kVideoCodecVP8;
  codecSpecific.nonReference = header.codecHeader.VP8.nonReference;
  if (header.codecHeader.VP8.pictureId != kNoPictureId)
    codecSpecific.pictureId = header.codecHeader.VP8.pictureId;
}

int32_t EncodedFrame::Store(VideoFrameStorageCallback& callback) const {
  StoredVideoFrame stored{.payloadType = payloadType,
                          .timeStamp = timeStamp,
                          .renderTimeMs = renderTimeMs,
                          .encodedWidth = encodedWidth,
                          .encodedHeight = encodedHeight,
                          .completeFrame = completeFrame,
                          .missingFrame = missingFrame,
                          .frameType = ToFrameType(frameType),
                          .codec = codec};
  if (!stored.payload.Assign(buffer.Bytes())) return kVideoNoMemory;
  callback.StoreFrame(stored);
  return kVideoOk;
}

int32_t EncodedFrame::LoadStored(const StoredVideoFrame& stored) {
  payloadType = stored.payloadType;
  timeStamp = stored.timeStamp;
  renderTimeMs = stored.renderTimeMs;
  encodedWidth = stored.encodedWidth;
  encodedHeight = stored.encodedHeight;
  completeFrame = stored.completeFrame;
  missingFrame = stored.missingFrame;
  frameType = ToVideoFrameType(stored.frameType);
  codec = stored.codec;
  return buffer.Assign(stored.payload.Bytes()) ? kVideoOk : kVideoNoMemory;
}

}  // namespace kavrel::video
