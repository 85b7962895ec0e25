// An open encoder, built in or the application's, with the rates it was last given.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "video_coding/codec_interface.h"
#include "video_coding/send/encoded_frame_callback.h"

namespace kavrel::video {

/// Releases the codec when it goes.
class GenericEncoder {
 public:
  // `encoder` must not be null, as the reference is bound to what it points to.
  explicit GenericEncoder(std::unique_ptr<VideoEncoder> encoder)
      : _owned(std::move(encoder)), _encoder(*_owned) {}
  // The application keeps ownership, and `external` must outlive this object, whose destructor
  // still calls Release on it.
  GenericEncoder(VideoEncoder& external, bool internalSource)
      : _encoder(external), _internalSource(internalSource) {}
  // A copy would release the same codec a second time.
  GenericEncoder(const GenericEncoder&) = delete;
  GenericEncoder& operator=(const GenericEncoder&) = delete;
  // This body runs before the members are destroyed, so an owned encoder still exists when it is
  // released.
  ~GenericEncoder() { static_cast<void>(_encoder.Release()); }  // Releasing is best effort.

  [[nodiscard]] int32_t InitEncode(const VideoCodec& settings, int32_t numberOfCores,
                                   uint32_t maxPayloadSize);
  [[nodiscard]] int32_t RegisterEncodeCallback(EncodedFrameCallback& callback);
  [[nodiscard]] int32_t Encode(const RawVideoImage& picture,
                               const CodecSpecificInfo* codecSpecificInfo, FrameType type);
  /// Asks an encoder that is its own source for a frame.
  [[nodiscard]] int32_t RequestFrame(FrameType type) { return Encode({}, nullptr, type); }
  // Returns the encoder's negative result on failure and kVideoOk otherwise, even if the encoder
  // gave a positive one.
  [[nodiscard]] int32_t SetRates(uint32_t bitRateKbit, uint32_t frameRate);
  [[nodiscard]] int32_t Reset();

  [[nodiscard]] int32_t SetPacketLoss(uint32_t loss) { return _encoder.SetPacketLoss(loss); }
  [[nodiscard]] int32_t SetPeriodicKeyFrames(bool enable) {
    return _encoder.SetPeriodicKeyFrames(enable);
  }
  [[nodiscard]] int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) {
    return _encoder.CodecConfigParameters(buffer, size);
  }

  uint32_t BitRateKbit() const { return _bitRateKbit; }
  uint32_t FrameRate() const { return _frameRate; }
  bool InternalSource() const { return _internalSource; }

 private:
  // Null for the application's encoder. It must stay declared before the reference, because
  // members are initialised in this order and the reference is taken from it.
  const std::unique_ptr<VideoEncoder> _owned;
  VideoEncoder& _encoder;
  const bool _internalSource = false;
  // Both are 0 until InitEncode, and again after Reset.
  uint32_t _bitRateKbit = 0;
  uint32_t _frameRate = 0;
};

}  // namespace kavrel::video
