// The module's handle on an open encoder, and the way from the encoder to the transport.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/send/media_optimization.h"
#include "video_coding/video_callbacks.h"
#include "video_coding/video_codec_interface.h"

namespace kavrel::video {

/// Passes each encoded frame to the transport and accounts for it.
class EncodedFrameCallback final : public EncodeCompleteCallback {
 public:
  explicit EncodedFrameCallback(MediaOptimization& optimization) : _optimization(optimization) {}

  void SetTransportCallback(VideoPacketizationCallback* transport) { _transport = transport; }
  void SetPayloadType(uint8_t payloadType) { _payloadType = payloadType; }
  void SetInternalSource(bool internalSource) { _internalSource = internalSource; }

  int32_t Encoded(const EncodedVideoImage& image, const CodecSpecificInfo* codecSpecificInfo,
                  const FragmentationInfo* fragmentation) override;

 private:
  MediaOptimization& _optimization;
  VideoPacketizationCallback* _transport = nullptr;
  uint8_t _payloadType = 0;
  bool _internalSource = false;
};

/// Releases its encoder when it goes.
class GenericEncoder {
 public:
  explicit GenericEncoder(std::unique_ptr<VideoEncoder> encoder)
      : _owned(std::move(encoder)), _encoder(*_owned) {}
  GenericEncoder(VideoEncoder& external, bool internalSource)
      : _encoder(external), _internalSource(internalSource) {}
  ~GenericEncoder() { _encoder.Release(); }

  int32_t InitEncode(const VideoCodec& settings, int32_t numberOfCores, uint32_t maxPayloadSize);
  int32_t RegisterEncodeCallback(EncodedFrameCallback& callback);
  int32_t Reset();

  int32_t Encode(const VideoFrame& frame, const CodecSpecificInfo* codecSpecificInfo,
                 FrameType frameType) {
    return _encoder.Encode(frame, codecSpecificInfo, ToVideoFrameType(frameType));
  }
  /// Asks an encoder with its own source for a frame now.
  int32_t RequestFrame(FrameType frameType) { return Encode({}, nullptr, frameType); }

  int32_t SetRates(uint32_t bitRateKbit, uint32_t frameRate);
  int32_t SetPacketLoss(uint32_t packetLoss) { return _encoder.SetPacketLoss(packetLoss); }
  int32_t SetPeriodicKeyFrames(bool enable) { return _encoder.SetPeriodicKeyFrames(enable); }
  int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) {
    return _encoder.CodecConfigParameters(buffer, size);
  }

  uint32_t BitRate() const { return _bitRateKbit; }
  uint32_t FrameRate() const { return _frameRate; }
  bool InternalSource() const { return _internalSource; }

 private:
  const std::unique_ptr<VideoEncoder> _owned;  // null for the application's encoder
  VideoEncoder& _encoder;
  const bool _internalSource = false;
  uint32_t _bitRateKbit = 0;
  uint32_t _frameRate = 0;
};

}  // namespace kavrel::video
