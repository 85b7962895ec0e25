// Keeps track of the packets of one frame, and keeps their payloads in sequence order in the
// frame's buffer whatever the order of arrival.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video_coding/receive/video_packet.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

/// A NACK list under construction holds consecutive sequence numbers, or these in their place.
inline constexpr int32_t kNackReceived = -1;
inline constexpr int32_t kNackEmptyPacket = -2;

class SessionInfo {
 public:
  static constexpr size_t kMaxPackets = 800;

  enum class Insertion { kInserted, kDuplicate, kNoRoom };

  void Reset();

  /// A packet that is not inserted changes nothing.
  Insertion InsertPacket(const VideoPacket& packet, VideoBuffer& frame);
  /// Takes the highest packet for the frame's last, although it has no marker.
  bool ForceLastPacket();
  /// Removes what cannot be decoded for a loss earlier in its coding unit.
  void MakeDecodable(VideoBuffer& frame);
  /// Joins bytes that packets share and, for H.263, marks each gap with zeros.
  void PrepareForDecode(VideoBuffer& frame, VideoCodecType codec);

  /// Both strike the packets received from `list`, and change nothing when it lacks the first one.
  void ZeroOutNackList(std::span<int32_t> list);
  /// Also strikes the empty packets and, for a `score` up to 0.25, gives up on the lost ones.
  void ZeroOutNackListHybrid(std::span<int32_t> list, float score);

  bool IsComplete() const;
  bool HaveLastPacket() const { return _haveLastPacket; }
  /// Whether a packet was or will be requested again.
  bool IsNacked() const { return _nacked; }
  FrameType Type() const { return _frameType; }
  /// None before the first packet. Empty packets follow a frame's media, so they give the high
  /// number where there are any, and the low one only where there is nothing else.
  std::optional<uint16_t> LowSequenceNumber() const;
  std::optional<uint16_t> HighSequenceNumber() const;

 private:
  struct Position {
    uint32_t bytes = 0;
    PacketCompleteness completeness = CompletenessUnset;
    bool orWithPrevious = false;
  };

  struct Range {
    uint16_t low;
    uint16_t high;
  };

  void TakeFrameType(const VideoPacket& packet);
  void RecordEmptyPacket(uint16_t sequenceNumber);
  uint16_t HighestMediaNumber() const {
    return static_cast<uint16_t>(_low + _positions.size() - 1);
  }
  bool Received(size_t index) const {
    return index < _positions.size() && _positions[index].completeness != CompletenessUnset;
  }
  size_t OffsetOf(size_t index) const;
  size_t UnitEnd(size_t index) const;
  void RemovePositions(size_t first, size_t last, VideoBuffer& frame);
  /// The entries of `list` from the frame's first media packet on.
  std::span<int32_t> OwnEntries(std::span<int32_t> list) const;

  std::vector<Position> _positions;  // from the lowest to the highest media packet received
  uint16_t _low = 0;
  std::optional<uint16_t> _markerNumber;
  std::optional<Range> _emptyPackets;
  FrameType _frameType = kVideoFrameDelta;
  bool _haveFirstPacket = false;
  bool _haveLastPacket = false;
  bool _nacked = false;
};

}  // namespace kavrel::video
