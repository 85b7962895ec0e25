// The packets of one frame: which have come, where their bytes lie in the frame's buffer, and what
// of an incomplete frame a decoder can still use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video_coding/jitter/video_packet.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

/// A working NACK list holds consecutive sequence numbers, with this in place of those that need
/// not be asked for.
inline constexpr int32_t kNotMissing = -1;

/// Every call that takes `frame` must be given the same buffer, which only this object changes.
class SessionInfo {
 public:
  static constexpr size_t kMaxPackets = 800;

  enum class Insertion { kAdded, kNoRoom, kDuplicate };

  void Reset();
  /// Puts the payload in sequence order. A packet that is not added changes nothing.
  [[nodiscard]] Insertion InsertPacket(const VideoPacket& packet, VideoBuffer& frame);
  /// Takes the highest packet for the last, marker bit or not. Returns IsComplete.
  bool ForceLastPacket();

  /// Removes whatever follows a lost packet in its coding unit, and a unit whose start was lost.
  void MakeDecodable(VideoBuffer& frame);
  /// Joins the bytes that packets share and, for H.263, marks each loss with zeros. Empties a frame
  /// that has no data left.
  void PrepareForDecode(VideoBuffer& frame, VideoCodecType codec);

  /// Strikes the received packets from a working NACK list.
  void ZeroOutNackList(std::span<int32_t> list) const;
  /// Also strikes the empty packets. Returns whether the frame may still be waiting for an entry.
  bool ZeroOutNackListHybrid(std::span<int32_t> list) const;

  bool IsComplete() const;
  bool HasLastPacket() const { return _marks.last; }
  FrameType Type() const { return _marks.type; }
  /// Of the media packets; of the empty ones when there are no others.
  std::optional<uint16_t> LowSequenceNumber() const;
  /// Of the empty packets, which follow the media; of the media when there are none.
  std::optional<uint16_t> HighSequenceNumber() const;
  /// Whether there is a gap between the last media packet and the empty packets.
  bool LostPacketsAfterMedia() const;

 private:
  /// One sequence number, counted from the lowest that has come.
  struct Position {
    uint32_t size = 0;
    PacketCompleteness completeness = PacketCompleteness::kUnset;
    bool orWithPreviousByte = false;

    bool Received() const { return completeness != PacketCompleteness::kUnset; }
  };

  struct Range {
    uint16_t low;
    uint16_t high;
  };

  struct Marks {
    FrameType type = kVideoFrameDelta;
    bool first = false;
    bool last = false;
    uint16_t lowSequenceNumber = 0;  ///< of position 0
    std::optional<uint16_t> markerSequenceNumber;
    std::optional<Range> emptyPackets;
  };

  void TakeFrameType(const VideoPacket& packet);
  void RecordEmptyPacket(uint16_t sequenceNumber);
  [[nodiscard]] Insertion InsertMedia(const VideoPacket& packet, VideoBuffer& frame);
  int IndexOf(uint16_t sequenceNumber) const;
  size_t OffsetOf(size_t index) const;
  size_t EndOfUnit(size_t index) const;
  void Remove(size_t first, size_t last, VideoBuffer& frame);
  std::span<int32_t> EntriesFromLow(std::span<int32_t> list) const;
  bool StrikeReceived(std::span<int32_t> entries, size_t count) const;

  std::vector<Position> _positions;
  Marks _marks;
};

}  // namespace kavrel::video
