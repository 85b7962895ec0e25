// Takes the encoder's output to the transport and reports its size to the rate control.
#pragma once

#include <cstdint>

#include "platform/callback_slot.h"
#include "video_coding/codec_interface.h"
#include "video_coding/send/media_optimization.h"
#include "video_coding/video_coding_callbacks.h"

namespace kavrel::video {

/// Entered from inside the encoder's Encode, under the module's send lock. The transport sits in a
/// slot as every module's callbacks do, so it is never called once it has been replaced.
class EncodedFrameCallback final : public EncodeCompleteCallback {
 public:
  explicit EncodedFrameCallback(MediaOptimization& optimization) : _optimization(optimization) {}

  void SetTransportCallback(VideoPacketizationCallback* transport) { _transport.Set(transport); }
  void SetPayloadType(uint8_t payloadType) { _payloadType = payloadType; }
  void SetInternalSource(bool internalSource) { _internalSource = internalSource; }

  [[nodiscard]] int32_t Encoded(EncodedVideoImage& image,
                                const CodecSpecificInfo* codecSpecificInfo,
                                const FragmentationInfo* fragmentation) override;

 private:
  MediaOptimization& _optimization;
  CallbackSlot<VideoPacketizationCallback> _transport;
  uint8_t _payloadType = 0;
  bool _internalSource = false;
};

}  // namespace kavrel::video
