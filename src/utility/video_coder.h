// A video coding module driven synchronously: one call encodes or decodes one picture of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/owned.h"
#include "video_coding/video_coding_module.h"

namespace kavrel {

/// Results are 0 or -1. For one thread at a time.
class VideoCoder final : private VideoPacketizationCallback, private VideoReceiveCallback {
 public:
  explicit VideoCoder(uint32_t instanceId);

  /// That of the built-in codec of this name, if there is one.
  [[nodiscard]] static std::optional<uint8_t> DefaultPayloadType(std::string_view payloadName);

  /// Forgets both codecs.
  void Reset();
  [[nodiscard]] int32_t SetEncodeCodec(const VideoCodec& codec, uint32_t numberOfCores,
                                       uint32_t maxPayloadSize);
  /// Replaces a payload type of 0 by the codec's default one.
  [[nodiscard]] int32_t SetDecodeCodec(VideoCodec& codec, int32_t numberOfCores);
  [[nodiscard]] int32_t SetCodecConfigParameters(uint8_t payloadType,
                                                 std::span<const uint8_t> bytes);

  /// The result is empty when the frame has no picture to show.
  [[nodiscard]] int32_t Decode(VideoFrame& decodedVideo, const StoredVideoFrame& encodedData);
  /// The result is empty when the frame was dropped to hold the bit rate.
  [[nodiscard]] int32_t Encode(const VideoFrame& videoFrame, StoredVideoFrame& videoEncodedData);

 private:
  [[nodiscard]] int32_t FrameToRender(VideoFrame& videoFrame) override;
  [[nodiscard]] int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                                 const uint8_t* payloadData, uint32_t payloadSize,
                                 const FragmentationInfo& fragmentationHeader,
                                 const RTPVideoCodecHeader* rtpVideoHdr) override;

  const Owned<VideoCodingModule, &VideoCodingModule::Destroy> _module;
  VideoFrame* _decodeTarget = nullptr;        // during Decode
  StoredVideoFrame* _encodeTarget = nullptr;  // during Encode
};

}  // namespace kavrel
