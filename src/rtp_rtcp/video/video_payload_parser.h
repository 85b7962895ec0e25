// Reads the payload header of a received video packet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/media_records.h"
#include "platform/trace.h"
#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

struct VideoPayloadInfo {
  bool deltaFrame = false;  ///< Also when the packet does not tell.
  RTPVideoHeader header;
  std::span<const uint8_t> data;  ///< Never empty; points into the payload.

  /// H.263 only: what has to be done to the data before a decoder can take it.
  bool insertStartCode = false;  ///< Two zero bytes were left out in front.
  uint8_t startBits = 0;         ///< Bits of the first byte that belong to the previous packet.
  uint8_t endBits = 0;           ///< Bits of the last byte that belong to the next.
};

class VideoPayloadParser {
 public:
  VideoPayloadParser(int32_t id, RtpVideoType videoType, std::span<const uint8_t> payload)
      : _trace(kTraceRtpRtcp, id), _videoType(videoType), _payload(payload) {}

  /// Nothing for a malformed payload, or a type that is not media.
  std::optional<VideoPayloadInfo> Parse() const;

 private:
  std::optional<VideoPayloadInfo> ParseH263() const;
  std::optional<VideoPayloadInfo> ParseH263Plus() const;
  std::optional<VideoPayloadInfo> ParseMpeg4() const;
  std::optional<VideoPayloadInfo> ParseVp8() const;

  Tracer _trace;
  RtpVideoType _videoType;
  std::span<const uint8_t> _payload;
};

}  // namespace kavrel
