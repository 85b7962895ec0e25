#include "video_coding/receive/encoded_frame.h"

namespace kavrel::video {
namespace {

// The fields that an EncodedFrame and a StoredVideoFrame have alike.
template <typename From, typename To>
void CopyDescription(const From& from, To& to) {
  to.payloadType = from.payloadType;
  to.timeStamp = from.timeStamp;
  to.renderTimeMs = from.renderTimeMs;
  to.encodedWidth = from.encodedWidth;
  to.encodedHeight = from.encodedHeight;
  to.completeFrame = from.completeFrame;
  to.missingFrame = from.missingFrame;
  to.codec = from.codec;
}

}  // namespace

// Assigning an empty VideoBuffer keeps the storage.
void EncodedFrame::Reset() { *this = EncodedFrame(); }

void EncodedFrame::SetCodecHeader(const RTPVideoHeader& header) {
  if (header.codec != kRTPVideoVP8) {
    codecInfo.codecType = kVideoCodecNone;
    return;
  }
  if (codecInfo.codecType != kVideoCodecVP8) codecInfo = {.codecType = kVideoCodecVP8};
  const RTPVideoHeaderVP8& vp8 = header.codecHeader.VP8;
  codecInfo.nonReference = vp8.nonReference;
  if (vp8.pictureId != kNoPictureId) codecInfo.pictureId = vp8.pictureId;
}

int32_t EncodedFrame::Store(VideoFrameStorageCallback& storage) const {
  StoredVideoFrame stored;
  if (!stored.payload.Assign(buffer.Bytes())) return kVideoNoMemory;
  CopyDescription(*this, stored);
  stored.frameType = ToFrameType(frameType);
  static_cast<void>(storage.StoreReceivedFrame(stored));  // Storing is the application's affair.
  return kVideoOk;
}

int32_t EncodedFrame::LoadStored(const StoredVideoFrame& stored) {
  CopyDescription(stored, *this);
  frameType = ToVideoFrameType(stored.frameType);
  return buffer.Assign(stored.payload.Bytes()) ? kVideoOk : kVideoNoMemory;
}

}  // namespace kavrel::video
