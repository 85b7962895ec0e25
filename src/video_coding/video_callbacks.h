// How the video coding module calls its application. A negative result is a failure.
#pragma once

#include <cstdint>

#include "video_coding/video_frame.h"

namespace kavrel {

/// Takes each encoded frame, on the thread that added the raw one.
class VideoPacketizationCallback {
 public:
  virtual ~VideoPacketizationCallback() = default;
  /// `fragmentationHeader` is empty for a frame without partitions; `rtpVideoHdr` is null except
  /// for VP8.
  virtual int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                           const uint8_t* payloadData, uint32_t payloadSize,
                           const FragmentationInfo& fragmentationHeader,
                           const RTPVideoCodecHeader* rtpVideoHdr) = 0;
};

/// Takes each decoded picture, on the decoding thread.
class VideoReceiveCallback {
 public:
  virtual ~VideoReceiveCallback() = default;
  virtual int32_t FrameToRender(VideoFrame& videoFrame) = 0;
  virtual int32_t ReceivedDecodedReferenceFrame(uint64_t /*pictureId*/) { return -1; }
};

/// Hears once a second what the encoder produces.
class VideoSendStatisticsCallback {
 public:
  virtual ~VideoSendStatisticsCallback() = default;
  virtual int32_t SendStatistics(uint32_t bitRateKbit, uint32_t frameRate) = 0;
};

/// Hears once a second what arrives.
class VideoReceiveStatisticsCallback {
 public:
  virtual ~VideoReceiveStatisticsCallback() = default;
  virtual int32_t ReceiveStatistics(uint32_t bitRateKbit, uint32_t frameRate) = 0;
};

/// The protection that the RTP layer should give the stream.
struct ProtectionSettings {
  uint8_t deltaFecRate = 0;  ///< FEC packets per media packet, in 1/255
  uint8_t keyFecRate = 0;
  bool deltaUnequalProtection = false;
  bool keyUnequalProtection = false;
  bool nack = false;
};

/// Hears the new settings after every change of the channel parameters.
class VideoProtectionCallback {
 public:
  virtual ~VideoProtectionCallback() = default;
  virtual int32_t ApplyProtection(const ProtectionSettings& settings) = 0;
};

/// Is asked to change the picture size or frame rate to suit the channel.
class VideoQMSettingsCallback {
 public:
  virtual ~VideoQMSettingsCallback() = default;
  virtual int32_t ApplyQualitySettings(uint32_t frameRate, uint32_t width, uint32_t height) = 0;
};

/// Passes the decoder's wishes on to the remote sender.
class VideoFrameTypeCallback {
 public:
  virtual ~VideoFrameTypeCallback() = default;
  virtual int32_t RequestFrameType(FrameType frameType) = 0;
  virtual int32_t RequestSliceLossIndication(uint64_t pictureId) = 0;
};

/// Sees each received frame before it is decoded.
class VideoFrameStorageCallback {
 public:
  virtual ~VideoFrameStorageCallback() = default;
  virtual int32_t StoreFrame(const StoredVideoFrame& frame) = 0;
};

/// Asks the remote sender for lost packets.
class VideoPacketRequestCallback {
 public:
  virtual ~VideoPacketRequestCallback() = default;
  virtual int32_t ResendPackets(const uint16_t* sequenceNumbers, uint16_t length) = 0;
};

}  // namespace kavrel
