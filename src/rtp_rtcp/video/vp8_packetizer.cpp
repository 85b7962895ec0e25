/*
 * Splits a VP8 frame into payloads that each fit the room together with their descriptor.
 * Packetize checks the partition sizes, then calls NextPacket until the frame is used up; one
 * failure gives up the whole frame. Two members track the same unsent bytes and must shrink
 * together: Take reduces _bytesLeft, and NextPacket then advances _rest.
 */
#include "rtp_rtcp/video/vp8_packetizer.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kavrel {
namespace {

std::optional<std::vector<size_t>> PartitionBytes(size_t frameBytes,
                                                  const FragmentationInfo* partitions) {
  const size_t count = partitions ? partitions->fragmentationVectorSize : 0;
  if (count == 0 || partitions->fragmentationLength.empty()) return std::vector{frameBytes};
  if (count > kMaxVp8Partitions || count > partitions->fragmentationLength.size()) {
    return std::nullopt;
  }
  const auto lengths = std::span(partitions->fragmentationLength).first(count);
  // The sum is taken in 64 bits so that it does not wrap. It has to match the frame, because
  // NextPacket cuts the frame by these sizes without another check.
  if (std::accumulate(lengths.begin(), lengths.end(), uint64_t{0}) != frameBytes) {
    return std::nullopt;
  }
  return std::vector<size_t>(lengths.begin(), lengths.end());
}

}  // namespace

PacketizedFrame Vp8Packetizer::Packetize(std::span<const uint8_t> frame, size_t room,
                                         const FragmentationInfo* partitions,
                                         const RTPVideoHeaderVP8* header, Vp8PacketMode mode) {
  std::optional<std::vector<size_t>> partitionBytes = PartitionBytes(frame.size(), partitions);
  if (!partitionBytes) return std::nullopt;
  Vp8Packetizer packetizer(frame, std::move(*partitionBytes), header, mode);

  std::vector<VideoPayload> payloads;
  // This ends because each packet takes at least one byte.
  while (!packetizer._rest.empty()) {
    const std::optional<VideoPayload> payload = packetizer.NextPacket(room);
    if (!payload) return std::nullopt;
    payloads.push_back(*payload);
  }
  return payloads;
}

Vp8Packetizer::Vp8Packetizer(std::span<const uint8_t> frame, std::vector<size_t> partitionBytes,
                             const RTPVideoHeaderVP8* header, Vp8PacketMode mode)
    : _mode(mode), _rest(frame), _bytesLeft(std::move(partitionBytes)) {
  if (header) _descriptor.fields = *header;
  // Moves past empty leading partitions, as _partition must name one with bytes left. Taking 0
  // bytes from an empty one leaves _atPartitionStart true.
  if (_bytesLeft.front() == 0) Take(0);
}

std::optional<VideoPayload> Vp8Packetizer::NextPacket(size_t room) {
  VideoPayload payload{.important = _partition == 0};
  _descriptor.beginningOfPartition = _atPartitionStart;
  _descriptor.partitionId = static_cast<uint8_t>(_partition);
  ByteWriter writer(payload.header);
  _descriptor.Write(writer);
  payload.headerBytes = writer.Position();
  _descriptor.fields.pictureId = kNoPictureId;  // only the first packet carries it
  // At least one data byte must fit. This also keeps room - 1 in FirstSliceBytes above zero.
  if (room <= payload.headerBytes) return std::nullopt;

  size_t bytes = Take(FirstSliceBytes(room, payload.headerBytes));
  const bool aggregates = _mode == Vp8PacketMode::kAggregate && _descriptor.beginningOfPartition;
  while (_atPartitionStart && _partition < _bytesLeft.size()) {
    const size_t free = room - payload.headerBytes - bytes;
    const size_t next = _bytesLeft[_partition];
    // With room 100, a bare descriptor and partitions of 30, 50 and 40 bytes, aggregation sends 30
    // + 50 and leaves 40 for later, as only 19 bytes are free.
    const bool goesOn = _mode == Vp8PacketMode::kSloppy ? free > 0 : aggregates && next <= free;
    if (!goesOn) break;
    bytes += Take(std::min(next, free));
  }
  payload.data = _rest.first(bytes);
  _rest = _rest.subspan(bytes);
  return payload;
}

// Equal parts avoid a tiny last packet. The descriptor's extension counts as part of the partition.
size_t Vp8Packetizer::FirstSliceBytes(size_t room, size_t descriptorBytes) const {
  const size_t left = _bytesLeft[_partition];
  if (_mode == Vp8PacketMode::kSloppy) return std::min(left, room - descriptorBytes);
  const size_t extensionBytes = descriptorBytes - 1;
  const size_t total = left + extensionBytes;
  // With room 101, a bare descriptor and 250 bytes, this gives 3 parts and a first slice of 83.
  // The next calls compute afresh from what is left and give 84 and 83.
  const size_t parts = total / (room - 1) + 1;
  const size_t part = (2 * total + parts) / (2 * parts);
  // The maximum ensures one data byte even when the extension is larger than an equal part.
  return std::max(part, descriptorBytes) - extensionBytes;
}

// Takes from the current partition, and moves on to the next one that is not empty.
size_t Vp8Packetizer::Take(size_t bytes) {
  _bytesLeft[_partition] -= bytes;
  // Has to be set before the loop moves _partition on to another partition.
  _atPartitionStart = _bytesLeft[_partition] == 0;
  while (_partition < _bytesLeft.size() && _bytesLeft[_partition] == 0) ++_partition;
  return bytes;
}

}  // namespace kavrel
