#include "video_coding/send/generic_encoder.h"

namespace kavrel::video {

int32_t EncodedFrameCallback::Encoded(const EncodedVideoImage& image,
                                      const CodecSpecificInfo* codecSpecificInfo,
                                      const FragmentationInfo* fragmentation) {
  if (!_transport) return kVideoUninitialized;
  const bool vp8 = codecSpecificInfo && codecSpecificInfo->codecType == kVideoCodecVP8;
  RTPVideoCodecHeader header;
  if (vp8)
    header.VP8 = {codecSpecificInfo->nonReference, codecSpecificInfo->pictureId, kNoTl0PicIdx,
                  kNoTemporalIdx};

  const FrameType frameType = ToFrameType(image.frameType);
  const FragmentationInfo unfragmented;
  const int32_t result = _transport->SendData(
      frameType, _payloadType, image.timeStamp, image.buffer.Bytes().data(), image.buffer.Length(),
      fragmentation ? *fragmentation : unfragmented, vp8 ? &header : nullptr);
  if (result < 0) return result;
  _optimization.RecordEncodedFrame(image.buffer.Length(), frameType);
  return _internalSource && _optimization.ShouldDropFrame() ? 1 : 0;
}

int32_t GenericEncoder::InitEncode(const VideoCodec& settings, int32_t numberOfCores,
                                   uint32_t maxPayloadSize) {
  _bitRateKbit = settings.startRate;
  _frameRate = settings.maxFrameRate;
  return _encoder.InitEncode(&settings, numberOfCores, maxPayloadSize);
}

int32_t GenericEncoder::RegisterEncodeCallback(EncodedFrameCallback& callback) {
  callback.SetInternalSource(_internalSource);
  return _encoder.RegisterEncodeCompleteCallback(&callback);
}

int32_t GenericEncoder::Reset() {
  _bitRateKbit = 0;
  _frameRate = 0;
  return _encoder.Reset();
}

int32_t GenericEncoder::SetRates(uint32_t bitRateKbit, uint32_t frameRate) {
  if (const int32_t result = _encoder.SetRates(bitRateKbit, frameRate); result < 0) return result;
  _bitRateKbit = bitRateKbit;
  _frameRate = frameRate;
  return kVideoOk;
}

}  // namespace kavrel::video
