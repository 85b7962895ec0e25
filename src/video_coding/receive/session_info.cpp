/*
 * Holds one position per sequence number from the lowest media packet to the highest, while the
 * buffer holds their payloads back to back. A position's offset is the sum of the bytes before it,
 * so a change to the buffer needs the same change to `bytes`. A lost packet is a position with no
 * bytes and CompletenessUnset. MakeDecodable() and PrepareForDecode() edit the gathered data, and
 * the two NACK methods match positions against a list of numbers.
 */
#include "video_coding/receive/session_info.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/byte_io.h"
#include "platform/wrapping.h"
#include "video_coding/receive/rtp_order.h"

namespace kavrel::video {
namespace {

constexpr std::array<uint8_t, 4> kStartCode = {0, 0, 0, 1};
constexpr size_t kH263GapBytes = 10;
constexpr float kMinNackScore = 0.25F;

/// Moves the bytes from `offset` on up by `count`. The writer covers the gap; none without memory.
std::optional<ByteWriter> OpenGap(VideoBuffer& frame, size_t offset, size_t count) {
  const size_t length = frame.Length();
  if (!frame.Reserve(length + count)) return std::nullopt;
  frame.SetLength(length + count);
  const auto tail = frame.Storage().subspan(offset, length + count - offset);
  if (count > 0) std::shift_right(tail.begin(), tail.end(), static_cast<ptrdiff_t>(count));
  return ByteWriter(tail.first(count));
}

void CloseGap(VideoBuffer& frame, size_t offset, size_t count) {
  const auto tail = frame.Storage().subspan(offset, frame.Length() - offset);
  std::shift_left(tail.begin(), tail.end(), static_cast<ptrdiff_t>(count));
  frame.SetLength(frame.Length() - count);
}

}  // namespace

void SessionInfo::Reset() {
  auto positions = std::move(_positions);  // keeps its storage for the next frame
  positions.clear();
  *this = {};
  _positions = std::move(positions);
}

SessionInfo::Insertion SessionInfo::InsertPacket(const VideoPacket& packet, VideoBuffer& frame) {
  if (!packet.IsMedia()) {
    TakeFrameType(packet);
    RecordEmptyPacket(packet.sequenceNumber);
    return Insertion::kInserted;
  }

  // A signed distance, so it holds across the wrap: with _low 65534, number 1 gives index 3, while
  // number 65533 gives -1, so the positions move up by one and the packet takes index 0.
  const int distance = _positions.empty() ? 0 : WrapDiff16(packet.sequenceNumber, _low);
  const auto shift = static_cast<size_t>(std::max(-distance, 0));
  const auto index = static_cast<size_t>(std::max(distance, 0));
  const size_t count = std::max(_positions.size() + shift, index + 1);
  if (count > kMaxPackets) return Insertion::kNoRoom;
  if (shift == 0 && index < _positions.size() && _positions[index].bytes > 0)
    return Insertion::kDuplicate;

  const auto startCode =
      std::span(kStartCode)
          .first(packet.insertStartCode && !packet.orWithPreviousByte ? kStartCode.size() : 0);
  const size_t bytes = startCode.size() + packet.payload.size();
  // The offset comes from the old positions: an index past their end gives the total, so the
  // payload is appended. The buffer goes first because it can fail, and then the positions must be
  // as they were.
  auto gap = OpenGap(frame, OffsetOf(index), bytes);
  if (!gap) return Insertion::kNoRoom;
  gap->Bytes(startCode);
  gap->Bytes(packet.payload);

  _positions.insert(_positions.begin(), shift, Position{});
  _positions.resize(count);
  _positions[index] = {static_cast<uint32_t>(bytes), packet.completeness,
                       packet.orWithPreviousByte};
  if (index == 0) _low = packet.sequenceNumber;
  TakeFrameType(packet);
  _haveFirstPacket = _haveFirstPacket || packet.video.isFirstPacket;
  if (packet.marker) {
    _haveLastPacket = true;
    _markerNumber = packet.sequenceNumber;
  }
  return Insertion::kInserted;
}

// The packet flagged as first decides; any other counts only while the type is kFrameEmpty.
void SessionInfo::TakeFrameType(const VideoPacket& packet) {
  if (packet.video.isFirstPacket || _frameType == kFrameEmpty) _frameType = packet.frameType;
}

void SessionInfo::RecordEmptyPacket(uint16_t sequenceNumber) {
  if (!_emptyPackets) _emptyPackets = {sequenceNumber, sequenceNumber};
  if (IsNewer(sequenceNumber, _emptyPackets->high, kFrameWrapWindow))
    _emptyPackets->high = sequenceNumber;
  if (WrapsBetween(sequenceNumber, _emptyPackets->low, kFrameWrapWindow))
    _emptyPackets->low = sequenceNumber;
}

bool SessionInfo::IsComplete() const {
  return _haveFirstPacket && _haveLastPacket &&
         std::ranges::find(_positions, CompletenessUnset, &Position::completeness) ==
             _positions.end();
}

bool SessionInfo::ForceLastPacket() {
  _haveLastPacket = true;
  return IsComplete();
}

std::optional<uint16_t> SessionInfo::LowSequenceNumber() const {
  if (!_positions.empty()) return _low;
  return _emptyPackets ? std::optional(_emptyPackets->low) : std::nullopt;
}

std::optional<uint16_t> SessionInfo::HighSequenceNumber() const {
  if (_emptyPackets) return _emptyPackets->high;
  return _positions.empty() ? std::nullopt : std::optional(HighestMediaNumber());
}

size_t SessionInfo::OffsetOf(size_t index) const {
  size_t offset = 0;
  for (size_t i = 0; i < std::min(index, _positions.size()); ++i) offset += _positions[i].bytes;
  return offset;
}

// Finds the last position of the unit that `index` lies in: an End belongs to it, while a Start,
// or a Whole with data, already belongs to the next. For Unset, Middle, End, Start, index 0 gives
// 2.
size_t SessionInfo::UnitEnd(size_t index) const {
  if (_positions[index].completeness == CompletenessEnd) return index;
  for (size_t i = index + 1; i < _positions.size(); ++i) {
    const Position& position = _positions[i];
    if (position.completeness == CompletenessEnd) return i;
    if (position.completeness == CompletenessStart ||
        (position.completeness == CompletenessWhole && position.bytes > 0)) {
      return i - 1;
    }
  }
  return _positions.size() - 1;
}

void SessionInfo::RemovePositions(size_t first, size_t last, VideoBuffer& frame) {
  size_t bytes = 0;
  // Only the bytes go; completeness stays, so a received packet removed here still counts as
  // received in the NACK lists.
  for (size_t i = first; i <= last; ++i) bytes += std::exchange(_positions[i].bytes, 0);
  CloseGap(frame, OffsetOf(first), bytes);
}

void SessionInfo::MakeDecodable(VideoBuffer& frame) {
  for (size_t i = 0; i < _positions.size(); ++i) {
    const PacketCompleteness completeness = _positions[i].completeness;
    // A loss before position 0 leaves no unset position, so a unit cut short there is known by its
    // own completeness. Later ones follow an unset position and go with it: of Start, Unset,
    // Middle, End, Whole, positions 1 to 3 go.
    const bool lostItsStart =
        i == 0 && _positions[0].bytes > 0 &&
        (completeness == CompletenessMiddle || completeness == CompletenessEnd);
    if (completeness == CompletenessUnset || lostItsStart) {
      const size_t end = UnitEnd(i);
      RemovePositions(i, end, frame);
      i = end;
    }
  }
}

void SessionInfo::PrepareForDecode(VideoBuffer& frame, VideoCodecType codec) {
  if (frame.Empty()) return;
  size_t offset = 0;
  bool previousUsable = false;
  bool anyData = false;
  for (Position& position : _positions) {
    bool usable = position.bytes > 0;
    const auto bytes = frame.Storage().subspan(offset, position.bytes);
    // A packet whose shared byte has lost its partner is blanked but keeps its length. It counts
    // as unusable, so a sharing packet right after it is blanked too.
    if (position.orWithPrevious && !previousUsable) {
      std::ranges::fill(bytes, uint8_t{0});  // its first bits are gone
      usable = false;
    } else if (position.orWithPrevious && usable) {
      // 0xE0 before and 0x1F here join to 0xFF in the previous byte; the spare one is then cut
      // out.
      frame.Storage()[offset - 1] |= bytes[0];
      CloseGap(frame, offset, 1);
      --position.bytes;
    } else if (!position.orWithPrevious && !usable && codec == kVideoCodecH263) {
      if (auto gap = OpenGap(frame, offset, kH263GapBytes)) {
        gap->Zeros(kH263GapBytes);
        position.bytes = kH263GapBytes;
      }
    }
    offset += position.bytes;
    previousUsable = usable;
    anyData = anyData || usable;
  }
  if (!anyData) RemovePositions(0, _positions.size() - 1, frame);
}

std::span<int32_t> SessionInfo::OwnEntries(std::span<int32_t> list) const {
  return {_positions.empty() ? list.end() : std::ranges::find(list, int32_t{_low}), list.end()};
}

void SessionInfo::ZeroOutNackList(std::span<int32_t> list) {
  const auto entries = OwnEntries(list);
  if (entries.empty()) return;
  // Entry i and position i stand for the same number, _low + i, as the list is consecutive.
  for (size_t i = 0; i < std::min(entries.size(), _positions.size()); ++i) {
    if (Received(i)) {
      entries[i] = kNackReceived;
    } else {
      _nacked = true;
    }
  }
  _nacked = _nacked || !_haveFirstPacket;
}

void SessionInfo::ZeroOutNackListHybrid(std::span<int32_t> list, float score) {
  const auto entries = OwnEntries(list);
  if (entries.empty()) return;
  const size_t before = list.size() - entries.size();
  // Starts as nacked unless the first packet is here and the entry just before the frame is
  // already struck, so earlier frames must be struck first.
  _nacked = !(_haveFirstPacket && before > 0 && list[before - 1] < 0);

  const auto indexOf = [this](uint16_t number) { return int{WrapDiff16(number, _low)}; };
  const int lastEntry = static_cast<int>(entries.size()) - 1;
  int lastMedia = indexOf(_markerNumber.value_or(HighestMediaNumber()));
  // Without a marker, media may reach up to the first empty packet: with _low 100, media to 104
  // and empty packets from 107, lastMedia is 6, so 105 and 106 count as lost too.
  if (!_markerNumber && _emptyPackets)
    lastMedia = std::max(lastMedia, indexOf(_emptyPackets->low) - 1);

  for (size_t i = 0; std::cmp_less_equal(i, std::min(lastMedia, lastEntry)); ++i) {
    if (!Received(i) && score > kMinNackScore) {
      _nacked = true;
    } else {
      entries[i] = kNackReceived;
    }
  }
  if (!_emptyPackets) return;
  // Empty packets numbered below _low have no entry here, hence the floor of 0.
  for (int i = std::max(indexOf(_emptyPackets->low), 0);
       i <= std::min(indexOf(_emptyPackets->high), lastEntry); ++i) {
    entries[static_cast<size_t>(i)] = kNackEmptyPacket;
  }
}

}  // namespace kavrel::video
