/*
 * Turns the bytes and parsed RTP header of one received packet into the jitter buffer's view of
 * it. The payload is kept as a span, not copied, so the bytes must outlive the packet.
 */
#include "video_coding/jitter/video_packet.h"

namespace kavrel::video {
namespace {

// A VP8 frame is a single unit.
PacketCompleteness PlaceInFrame(bool first, bool last) {
  if (first) return last ? PacketCompleteness::kWhole : PacketCompleteness::kStart;
  return last ? PacketCompleteness::kEnd : PacketCompleteness::kMiddle;
}

}  // namespace

VideoPacket::VideoPacket(std::span<const uint8_t> bytes, const RTPHeaderInfo& info)
    : payloadType(info.header.payloadType),
      timestamp(info.header.timestamp),
      sequenceNumber(info.header.sequenceNumber),
      payload(bytes),
      markerBit(info.header.markerBit != 0),
      frameType(info.frameType),
      video(info.type.Video) {
  // Other codecs keep the defaults, kVideoCodecNone and kWhole. An I420 packet stays kWhole too.
  if (video.codec == kRTPVideoVP8) {
    codec = kVideoCodecVP8;
    completeness = PlaceInFrame(video.isFirstPacket, markerBit);
  } else if (video.codec == kRTPVideoI420) {
    codec = kVideoCodecI420;
  }
}

}  // namespace kavrel::video
