// What the audio and video packetisers need of the RTP sender that owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_io.h"
#include "platform/media_records.h"

namespace kavrel {

/// The sender calls its packetisers with its send lock held, and each of these operations takes
/// that lock. A packetiser therefore releases its own lock before it calls any of them.
class RTPSenderCore {
 public:
  virtual uint32_t SSRC() const = 0;

  /// The timestamp of the last header written.
  virtual uint32_t Timestamp() const = 0;

  /// Writes the header of the next packet, which uses up a sequence number. Without a capture
  /// timestamp the timestamp advances by one.
  virtual void WriteHeader(ByteWriter& writer, int8_t payloadType, bool markerBit,
                           std::optional<uint32_t> captureTimestamp) = 0;
  virtual uint16_t HeaderLength() const = 0;

  /// Uses up a sequence number for a header that is written elsewhere.
  virtual uint16_t NextSequenceNumber() = 0;

  /// The largest whole RTP packet.
  virtual uint16_t MaxPayloadLength() const = 0;

  /// Stores, sends and counts a packet whose payload follows `headerLength` bytes. Returns 0 or -1.
  [[nodiscard]] virtual int32_t TransmitPacket(std::span<const uint8_t> packet,
                                               size_t headerLength) = 0;

 protected:
  ~RTPSenderCore() = default;
};

/// One encoded frame on its way to a packetiser.
struct OutgoingFrame {
  FrameType type = kFrameEmpty;
  int8_t payloadType = 0;
  uint32_t captureTimestamp = 0;
  std::span<const uint8_t> payload;
  const FragmentationInfo* fragmentation = nullptr;
  const RTPVideoCodecHeader* videoHeader = nullptr;
};

}  // namespace kavrel
