// A received RTP video packet, as the jitter buffer sees it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/media_records.h"
#include "video_coding/video_codec.h"

namespace kavrel::video {

/// Where a packet stands in its coding unit: the smallest piece that a decoder can take alone.
enum class PacketCompleteness : uint8_t { kUnset, kWhole, kStart, kMiddle, kEnd };

struct VideoPacket {
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

  VideoPacket() = default;
  VideoPacket(std::span<const uint8_t> bytes, const RTPHeaderInfo& info);

  /// False for padding and for the places of FEC packets, which only use up a sequence number.
  bool HasMedia() const { return frameType != kFrameEmpty; }
  bool NeedsStartCode() const { return insertStartCode && !orWithPreviousByte; }
  /// The bytes that it adds to its frame.
  size_t StoredSize() const { return payload.size() + (NeedsStartCode() ? sizeof kStartCode : 0); }

  uint8_t payloadType = 0;
  uint32_t timestamp = 0;
  uint16_t sequenceNumber = 0;
  std::span<const uint8_t> payload;
  bool markerBit = false;
  FrameType frameType = kFrameEmpty;
  VideoCodecType codec = kVideoCodecNone;
  PacketCompleteness completeness = PacketCompleteness::kWhole;
  bool insertStartCode = false;
  bool orWithPreviousByte = false;  ///< its first byte and the previous packet's last are one
  RTPVideoHeader video;
};

}  // namespace kavrel::video
