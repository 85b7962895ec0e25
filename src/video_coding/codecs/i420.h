// The codec that passes raw I420 pictures through unchanged. Every frame is a key frame.
#pragma once

#include <cstdint>

#include "video_coding/codecs/codec_base.h"

namespace kavrel::video {

// Needs InitEncode and a callback before Encode. The base class holds the callback and the output
// image, which the next Encode overwrites.
class I420Encoder final : public EncoderBase {
 public:
  I420Encoder() : EncoderBase("I420 version 1.1.0\n") {}

  [[nodiscard]] int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                                   uint32_t maxPayloadSize) override;
  [[nodiscard]] int32_t Encode(const RawVideoImage& input, const CodecSpecificInfo*,
                               VideoFrameType) override;
  [[nodiscard]] int32_t Release() override;
  // No frame depends on an earlier one, so there is no coding state to clear and the result just
  // tells whether InitEncode has succeeded.
  [[nodiscard]] int32_t Reset() override { return _initialized ? kVideoOk : kVideoUninitialized; }
  [[nodiscard]] int32_t SetRates(uint32_t, uint32_t) override { return kVideoOk; }
  // Reports 0 bytes of configuration and leaves the buffer untouched.
  [[nodiscard]] int32_t CodecConfigParameters(uint8_t*, int32_t) override { return 0; }

 private:
  // True once InitEncode has reserved the output buffer, until Release.
  bool _initialized = false;
};

class I420Decoder final : public DecoderBase {
 public:
  [[nodiscard]] int32_t InitDecode(const VideoCodec* settings, int32_t) override;
  [[nodiscard]] int32_t Decode(const EncodedVideoImage& input, bool, const CodecSpecificInfo*,
                               int64_t) override;
  [[nodiscard]] int32_t Release() override;
  [[nodiscard]] int32_t Reset() override { return kVideoOk; }
  [[nodiscard]] int32_t SetCodecConfigParameters(const uint8_t*, int32_t) override {
    return kVideoOk;
  }

 private:
  bool _initialized = false;
  // Set by InitDecode and stamped on each decoded picture; Release leaves them as they are.
  uint32_t _width = 0;
  uint32_t _height = 0;
};

}  // namespace kavrel::video
