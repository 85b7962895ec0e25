// Cuts a VP8 frame into packets along its partitions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/media_records.h"
#include "rtp_rtcp/video/video_payload.h"
#include "rtp_rtcp/video/vp8_descriptor.h"

namespace kavrel {

enum class Vp8PacketMode {
  kStrict = 0,     ///< A packet stays within one partition; a large one is cut into equal parts.
  kAggregate = 1,  ///< The same, but whole partitions may share a packet.
  kSloppy = 2,     ///< Packets are filled regardless of partitions.
};

class Vp8Packetizer {
 public:
  /// Without partitions the frame counts as one; without a header the descriptors are bare. It
  /// refuses partitions that do not add up to the frame, and more than the descriptor can number.
  static PacketizedFrame Packetize(std::span<const uint8_t> frame, size_t room,
                                   const FragmentationInfo* partitions,
                                   const RTPVideoHeaderVP8* header, Vp8PacketMode mode);

 private:
  Vp8Packetizer(std::span<const uint8_t> frame, std::vector<size_t> partitionBytes,
                const RTPVideoHeaderVP8* header, Vp8PacketMode mode);

  std::optional<VideoPayload> NextPacket(size_t room);
  size_t FirstSliceBytes(size_t room, size_t descriptorBytes) const;
  size_t Take(size_t bytes);

  const Vp8PacketMode _mode;
  std::span<const uint8_t> _rest;
  std::vector<size_t> _bytesLeft;  ///< In each partition.
  size_t _partition = 0;
  bool _atPartitionStart = true;
  Vp8Descriptor _descriptor;
};

}  // namespace kavrel
