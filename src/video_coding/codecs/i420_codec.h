// The codec that passes raw pictures through unchanged. Every frame is a key frame.
#pragma once

#include <cstdint>

#include "video_coding/video_codec_interface.h"

namespace kavrel::video {

class I420Encoder final : public VideoEncoder {
 public:
  int32_t Version(char* version, int32_t length) const override;
  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override;
  /// Takes a picture of any size, if its length fits that size.
  int32_t Encode(const RawVideoImage& image, const CodecSpecificInfo* codecSpecificInfo,
                 VideoFrameType frameType) override;
  int32_t RegisterEncodeCompleteCallback(EncodeCompleteCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override { return _initialized ? kVideoOk : kVideoUninitialized; }
  int32_t SetPacketLoss(uint32_t /*packetLoss*/) override { return kVideoOk; }
  int32_t SetRates(uint32_t /*newBitRateKbit*/, uint32_t /*frameRate*/) override {
    return kVideoOk;
  }
  int32_t CodecConfigParameters(uint8_t* /*buffer*/, int32_t /*size*/) override { return 0; }

 private:
  bool _initialized = false;
  EncodedVideoImage _encoded;
  EncodeCompleteCallback* _callback = nullptr;
};

class I420Decoder final : public VideoDecoder {
 public:
  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  int32_t Decode(const EncodedVideoImage& image, bool missingFrames,
                 const CodecSpecificInfo* codecSpecificInfo, int64_t renderTimeMs) override;
  int32_t RegisterDecodeCompleteCallback(DecodeCompleteCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override { return kVideoOk; }
  int32_t SetCodecConfigParameters(const uint8_t* /*buffer*/, int32_t /*size*/) override {
    return kVideoOk;
  }

 private:
  bool _initialized = false;
  RawVideoImage _decoded;  // keeps the size of the settings
  DecodeCompleteCallback* _callback = nullptr;
};

}  // namespace kavrel::video
