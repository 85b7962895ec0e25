// What the video coding module tells its user. Negative results are failures.
#pragma once

#include <cstdint>

#include "platform/media_records.h"
#include "video_coding/video_frame.h"

namespace kavrel {

/// Takes every encoded frame, from inside AddVideoFrame.
class VideoPacketizationCallback {
 public:
  /// `fragmentationHeader` is empty for a codec without partitions, and `rtpVideoHdr` is null for
  /// all but VP8.
  [[nodiscard]] virtual int32_t SendData(FrameType frameType, uint8_t payloadType,
                                         uint32_t timeStamp, const uint8_t* payloadData,
                                         uint32_t payloadSize,
                                         const FragmentationInfo& fragmentationHeader,
                                         const RTPVideoCodecHeader* rtpVideoHdr) = 0;
  virtual ~VideoPacketizationCallback() = default;
};

/// Takes every decoded picture, from inside Decode or DecodeFromStorage.
class VideoReceiveCallback {
 public:
  /// The frame's buffer is reused after the call.
  [[nodiscard]] virtual int32_t FrameToRender(VideoFrame& videoFrame) = 0;
  [[nodiscard]] virtual int32_t ReceivedDecodedReferenceFrame(uint64_t /*pictureId*/) {
    return kVideoError;
  }
  virtual ~VideoReceiveCallback() = default;
};

/// Called from Process once a second.
class VideoSendStatisticsCallback {
 public:
  [[nodiscard]] virtual int32_t SendStatistics(uint32_t bitRateKbit, uint32_t frameRate) = 0;
  virtual ~VideoSendStatisticsCallback() = default;
};

/// Called from Process once a second.
class VideoReceiveStatisticsCallback {
 public:
  [[nodiscard]] virtual int32_t ReceiveStatistics(uint32_t bitRateKbit, uint32_t frameRate) = 0;
  virtual ~VideoReceiveStatisticsCallback() = default;
};

/// Says how the RTP layer should protect the stream, from inside SetChannelParameters.
class VideoProtectionCallback {
 public:
  /// The rates are FEC packets for every 255 media packets; "uep" asks for unequal protection.
  [[nodiscard]] virtual int32_t ProtectionRequest(uint8_t deltaFecRate, uint8_t keyFecRate,
                                                  bool deltaUep, bool keyUep, bool nack) = 0;
  virtual ~VideoProtectionCallback() = default;
};

/// Asks the source for another picture size or frame rate, from inside SetChannelParameters.
class VideoQMSettingsCallback {
 public:
  [[nodiscard]] virtual int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width,
                                                   uint32_t height) = 0;
  virtual ~VideoQMSettingsCallback() = default;
};

/// Carries the receiver's requests to the remote encoder.
class VideoFrameTypeCallback {
 public:
  [[nodiscard]] virtual int32_t RequestFrameType(FrameType frameType) = 0;
  [[nodiscard]] virtual int32_t RequestSliceLossIndication(uint64_t pictureId) = 0;
  virtual ~VideoFrameTypeCallback() = default;
};

/// Takes every received frame just before it is decoded.
class VideoFrameStorageCallback {
 public:
  [[nodiscard]] virtual int32_t StoreReceivedFrame(const StoredVideoFrame& frame) = 0;
  virtual ~VideoFrameStorageCallback() = default;
};

/// Takes the sequence numbers to ask for again, from inside Process.
class VideoPacketRequestCallback {
 public:
  [[nodiscard]] virtual int32_t ResendPackets(const uint16_t* sequenceNumbers, uint16_t length) = 0;
  virtual ~VideoPacketRequestCallback() = default;
};

}  // namespace kavrel
