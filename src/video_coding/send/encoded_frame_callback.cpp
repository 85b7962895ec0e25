/*
 * Passes an encoded frame to the transport and, once that has succeeded, records its length and
 * type for rate control. The encoder sees a negative result for a failure, 0 or 1 otherwise.
 */
#include "video_coding/send/encoded_frame_callback.h"

namespace kavrel::video {

int32_t EncodedFrameCallback::Encoded(EncodedVideoImage& image,
                                      const CodecSpecificInfo* codecSpecificInfo,
                                      const FragmentationInfo* fragmentation) {
  if (!_transport.IsSet()) return kVideoUninitialized;

  const bool vp8 = codecSpecificInfo && codecSpecificInfo->codecType == kVideoCodecVP8;
  RTPVideoCodecHeader header;
  if (vp8) {
    header.VP8 = {.nonReference = codecSpecificInfo->nonReference,
                  .pictureId = codecSpecificInfo->pictureId,
                  .tl0PicIdx = kNoTl0PicIdx,
                  .temporalIdx = kNoTemporalIdx};
  }
  const FragmentationInfo undivided;
  const FrameType type = ToFrameType(image.frameType);
  const uint32_t length = image.buffer.Length();
  // The slot may have been emptied since the check above, so the call has its own fallback result.
  const int32_t result =
      _transport.CallOr(kVideoUninitialized, [&](VideoPacketizationCallback& transport) {
        return transport.SendData(type, _payloadType, image.timeStamp, image.buffer.Bytes().data(),
                                  length, fragmentation ? *fragmentation : undivided,
                                  vp8 ? &header : nullptr);
      });
  // A frame that was not sent is not counted against the rate.
  if (result < 0) return result;

  _optimization.RecordEncodedFrame(length, type);
  // Only an encoder that is its own source is told to drop through the result; for others
  // ShouldDropFrame is not even called.
  return _internalSource && _optimization.ShouldDropFrame() ? 1 : kVideoOk;
}

}  // namespace kavrel::video
