/*
 * Forwards calls to the encoder and remembers the rates it was given.
 */
#include "video_coding/send/generic_encoder.h"

namespace kavrel::video {

int32_t GenericEncoder::InitEncode(const VideoCodec& settings, int32_t numberOfCores,
                                   uint32_t maxPayloadSize) {
  // Stored before the encoder answers, so these hold the starting rates even if it fails to open.
  _bitRateKbit = settings.startRate;
  _frameRate = settings.maxFrameRate;
  return _encoder.InitEncode(&settings, numberOfCores, maxPayloadSize);
}

int32_t GenericEncoder::RegisterEncodeCallback(EncodedFrameCallback& callback) {
  // Set before registering, so that the callback knows the kind of source from its first frame on.
  callback.SetInternalSource(_internalSource);
  return _encoder.RegisterEncodeCompleteCallback(&callback);
}

int32_t GenericEncoder::Encode(const RawVideoImage& picture,
                               const CodecSpecificInfo* codecSpecificInfo, FrameType type) {
  return _encoder.Encode(picture, codecSpecificInfo, ToVideoFrameType(type));
}

int32_t GenericEncoder::SetRates(uint32_t bitRateKbit, uint32_t frameRate) {
  // A refused change leaves the remembered rates as they were.
  if (const int32_t result = _encoder.SetRates(bitRateKbit, frameRate); result < 0) return result;
  _bitRateKbit = bitRateKbit;
  _frameRate = frameRate;
  return kVideoOk;
}

int32_t GenericEncoder::Reset() {
  // The rates read as 0 until InitEncode or SetRates gives new ones.
  _bitRateKbit = 0;
  _frameRate = 0;
  return _encoder.Reset();
}

}  // namespace kavrel::video
