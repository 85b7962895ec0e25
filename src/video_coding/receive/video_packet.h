// A received RTP video packet, as the jitter buffer needs it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/media_records.h"
#include "video_coding/video_codec.h"

namespace kavrel::video {

/// Where a packet stands in its coding unit: the smallest piece of a frame that decodes on its own.
enum PacketCompleteness : uint8_t {
  CompletenessUnset = 0,  ///< not received
  CompletenessWhole = 1,
  CompletenessStart = 2,
  CompletenessMiddle = 3,
  CompletenessEnd = 4,
};

struct VideoPacket {
  VideoPacket(std::span<const uint8_t> bytes, const RTPHeaderInfo& info)
      : payloadType(info.header.payloadType),
        timestamp(info.header.timestamp),
        sequenceNumber(info.header.sequenceNumber),
        payload(bytes),
        marker(info.header.markerBit != 0),
        frameType(info.frameType),
        video(info.type.Video) {
    if (video.codec == kRTPVideoVP8) {
      codec = kVideoCodecVP8;
      if (video.isFirstPacket) {
        completeness = marker ? CompletenessWhole : CompletenessStart;
      } else {
        completeness = marker ? CompletenessEnd : CompletenessMiddle;
      }
    } else if (video.codec == kRTPVideoI420) {
      codec = kVideoCodecI420;
    }
  }

  /// An empty packet, such as one that carried FEC, only uses up a sequence number.
  bool IsMedia() const { return frameType != kFrameEmpty; }

  uint8_t payloadType;
  uint32_t timestamp;
  uint16_t sequenceNumber;
  std::span<const uint8_t> payload;
  bool marker;
  FrameType frameType;
  RTPVideoHeader video;
  VideoCodecType codec = kVideoCodecNone;
  PacketCompleteness completeness = CompletenessWhole;
  bool insertStartCode = false;     ///< put 00 00 00 01 before the payload
  bool orWithPreviousByte = false;  ///< the first byte is shared with the previous packet's last
};

}  // namespace kavrel::video
