// Takes the encoder's output to the transport and reports its size to the rate control.
#pragma once

#include <cstdint>

#include "video_coding/codec_interface.h"
#include "video_coding/send/media_optimization.h"
#include "video_coding/video_coding_callbacks.h"

namespace kavrel::video {

class EncodedFrameCallback final : public EncodeCompleteCallback {
 public:
  explicit EncodedFrameCallback(MediaOptimization& optimization) : _optimization(optimization) {}

  void SetTransportCallback(VideoPacketizationCallback* transport) { _transport = transport; }
  void SetPayloadType(uint8_t payloadType) { _payloadType = payloadType; }
  void SetInternalSource(bool internalSource) { _internalSource = internalSource; }

  [[nodiscard]] int32_t Encoded(EncodedVideoImage& image,
                                const CodecSpecificInfo* codecSpecificInfo,
                                const FragmentationInfo* fragmentation) override;

 private:
  MediaOptimization& _optimization;
  VideoPacketizationCallback* _transport = nullptr;
  uint8_t _payloadType = 0;
  bool _internalSource = false;
};

}  // namespace kavrel::video
