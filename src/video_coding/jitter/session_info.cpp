/*
 * Collects the packets of one frame in sequence order, whatever order they arrive in. The payloads
 * lie end to end in a VideoBuffer owned by the caller, and `_positions` holds one entry for each
 * sequence number from the lowest media packet on, with size 0 where there are no bytes. A byte
 * offset is the sum of the sizes before it, so the buffer and the positions must always change
 * together. Packets without media leave only a range of numbers. Before decoding, MakeDecodable
 * cuts out damaged units and PrepareForDecode joins shared bytes.
 */
#include "video_coding/jitter/session_info.h"

#include <algorithm>
#include <iterator>

#include "platform/wrapping.h"
#include "video_coding/jitter/wrap_order.h"

namespace kavrel::video {
namespace {

using enum PacketCompleteness;

constexpr uint16_t kWrapWindow = 0xFF;
constexpr size_t kH263LossMarkBytes = 10;

// Makes room for `size` bytes at `offset`, for which the storage must be large enough.
std::span<uint8_t> OpenGap(VideoBuffer& frame, size_t offset, size_t size) {
  // The length grows first, so that the shifted tail has somewhere to go. The gap still holds old
  // bytes, which the caller must overwrite.
  static_cast<void>(frame.SetLength(frame.Length() + size));  // The room was checked.
  const std::span<uint8_t> tail = frame.Storage().first(frame.Length()).subspan(offset);
  std::shift_right(tail.begin(), tail.end(), static_cast<ptrdiff_t>(size));
  return tail.first(size);
}

void Erase(VideoBuffer& frame, size_t offset, size_t size) {
  const std::span<uint8_t> tail = frame.Storage().first(frame.Length()).subspan(offset);
  std::shift_left(tail.begin(), tail.end(), static_cast<ptrdiff_t>(size));
  static_cast<void>(frame.SetLength(frame.Length() - size));  // Shorter always fits.
}

}  // namespace

void SessionInfo::Reset() {
  _positions.clear();
  _marks = {};
}

SessionInfo::Insertion SessionInfo::InsertPacket(const VideoPacket& packet, VideoBuffer& frame) {
  if (!packet.HasMedia()) {
    RecordEmptyPacket(packet.sequenceNumber);
  } else if (const Insertion result = InsertMedia(packet, frame); result != Insertion::kAdded) {
    return result;
  }
  TakeFrameType(packet);
  return Insertion::kAdded;
}

void SessionInfo::TakeFrameType(const VideoPacket& packet) {
  // The first packet of the frame decides the type; until it comes, the type of an earlier arrival
  // stands in.
  if (packet.video.isFirstPacket || _marks.type == kFrameEmpty) _marks.type = packet.frameType;
}

void SessionInfo::RecordEmptyPacket(uint16_t sequenceNumber) {
  Range range = _marks.emptyPackets.value_or(Range{sequenceNumber, sequenceNumber});
  if (IsAfter(sequenceNumber, range.high, kWrapWindow)) range.high = sequenceNumber;
  if (IsAfter(range.low, sequenceNumber, kWrapWindow)) range.low = sequenceNumber;
  _marks.emptyPackets = range;
}

SessionInfo::Insertion SessionInfo::InsertMedia(const VideoPacket& packet, VideoBuffer& frame) {
  // The index counts from the lowest number and may be negative. With low 100 and three positions,
  // packet 98 gives -2: two positions are added in front and the packet takes index 0. Packet 105
  // gives index 5, so the list grows to six, with 103 and 104 as placeholders.
  const int signedIndex = _positions.empty() ? 0 : IndexOf(packet.sequenceNumber);
  const auto addedInFront = static_cast<size_t>(std::max(-signedIndex, 0));
  const auto index = static_cast<size_t>(std::max(signedIndex, 0));
  const size_t count = std::max(_positions.size() + addedInFront, index + 1);
  if (count > kMaxPackets) return Insertion::kNoRoom;
  if (addedInFront == 0 && index < _positions.size() && _positions[index].size > 0) {
    return Insertion::kDuplicate;
  }
  // The last check that can fail. Positions and marks are touched only after it, so a rejected
  // packet leaves the session as it was.
  if (!frame.Reserve(frame.Length() + packet.StoredSize())) return Insertion::kNoRoom;

  _positions.insert(_positions.begin(), addedInFront, Position{});
  _positions.resize(count);
  if (index == 0) _marks.lowSequenceNumber = packet.sequenceNumber;

  // The offset is taken after the list has been resized, as the index refers to the new layout.
  const std::span<uint8_t> gap = OpenGap(frame, OffsetOf(index), packet.StoredSize());
  if (packet.NeedsStartCode()) std::ranges::copy(VideoPacket::kStartCode, gap.begin());
  // The payload goes to the end of the gap, behind the start code if there is one.
  std::ranges::copy(packet.payload, gap.last(packet.payload.size()).begin());
  _positions[index] = {static_cast<uint32_t>(gap.size()), packet.completeness,
                       packet.orWithPreviousByte};

  if (packet.video.isFirstPacket) _marks.first = true;
  if (packet.markerBit) {
    _marks.last = true;
    _marks.markerSequenceNumber = packet.sequenceNumber;
  }
  return Insertion::kAdded;
}

int SessionInfo::IndexOf(uint16_t sequenceNumber) const {
  return WrapDiff16(sequenceNumber, _marks.lowSequenceNumber);
}

size_t SessionInfo::OffsetOf(size_t index) const {
  size_t offset = 0;
  for (const Position& position : std::span(_positions).first(index)) offset += position.size;
  return offset;
}

bool SessionInfo::IsComplete() const {
  // An empty session is not complete, since only media packets set the first mark.
  return _marks.first && _marks.last && std::ranges::all_of(_positions, &Position::Received);
}

bool SessionInfo::ForceLastPacket() {
  _marks.last = true;
  return IsComplete();
}

std::optional<uint16_t> SessionInfo::LowSequenceNumber() const {
  if (!_positions.empty()) return _marks.lowSequenceNumber;
  if (_marks.emptyPackets) return _marks.emptyPackets->low;
  return std::nullopt;
}

std::optional<uint16_t> SessionInfo::HighSequenceNumber() const {
  // Empty packets take precedence as the end of the frame. Without them, low 100 and three
  // positions give 102.
  if (_marks.emptyPackets) return _marks.emptyPackets->high;
  if (_positions.empty()) return std::nullopt;
  return WrapTo<uint16_t>(_marks.lowSequenceNumber + _positions.size() - 1);
}

bool SessionInfo::LostPacketsAfterMedia() const {
  return _marks.emptyPackets && !_positions.empty() &&
         IndexOf(_marks.emptyPackets->low) > std::ssize(_positions);
}

// The last position of the unit that `index` is in, as far as the packets that came can tell.
size_t SessionInfo::EndOfUnit(size_t index) const {
  const PacketCompleteness own = _positions[index].completeness;
  if (own == kEnd || own == kWhole) return index;
  for (size_t i = index + 1; i < _positions.size(); ++i) {
    const Position& position = _positions[i];
    if (position.completeness == kEnd) return i;
    // A new unit starts here, so the previous one ended just before, even if its end was lost.
    if (position.completeness == kStart || (position.completeness == kWhole && position.size > 0)) {
      return i - 1;
    }
  }
  return _positions.size() - 1;
}

void SessionInfo::Remove(size_t first, size_t last, VideoBuffer& frame) {
  const size_t offset = OffsetOf(first);
  Erase(frame, offset, OffsetOf(last + 1) - offset);
  // The positions stay, with size 0, so that the indexes still match the sequence numbers.
  for (size_t i = first; i <= last; ++i) _positions[i].size = 0;
}

void SessionInfo::MakeDecodable(VideoBuffer& frame) {
  for (size_t i = 0; i < _positions.size(); ++i) {
    const PacketCompleteness completeness = _positions[i].completeness;
    // Only position 0 needs this test: further on, a lost start shows up as an unset position. For
    // start, unset, middle, end, the first packet is kept and the other three positions are cut.
    const bool startLost = i == 0 && (completeness == kMiddle || completeness == kEnd);
    if (completeness == kUnset || startLost) {
      const size_t end = EndOfUnit(i);
      Remove(i, end, frame);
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
    bool usable = position.size > 0;
    if (position.orWithPreviousByte && usable) {
      const std::span<uint8_t> bytes = frame.Storage();
      // This packet's first byte shares its bits with the last byte of the one before. If that one
      // is usable, the two bytes are merged and the packet shrinks by one; otherwise its bytes are
      // zeroed and it counts as unusable.
      usable = previousUsable;
      if (usable) {
        bytes[offset - 1] |= bytes[offset];
        Erase(frame, offset, 1);
        --position.size;
      } else {
        std::ranges::fill(bytes.subspan(offset, position.size), 0);
      }
    } else if (!usable && !position.orWithPreviousByte && codec == kVideoCodecH263 &&
               frame.Reserve(frame.Length() + kH263LossMarkBytes)) {
      // A lost H.263 packet is replaced by a run of zeros. It still counts as unusable, so a
      // following packet is not merged with it.
      std::ranges::fill(OpenGap(frame, offset, kH263LossMarkBytes), 0);
      position.size = kH263LossMarkBytes;
    }
    offset += position.size;
    previousUsable = usable;
    anyData = anyData || usable;
  }
  // Zeros alone are nothing to decode, so the frame is emptied.
  if (!anyData) Remove(0, _positions.size() - 1, frame);
}

// The entries from position 0 on; none if the list does not have it.
std::span<int32_t> SessionInfo::EntriesFromLow(std::span<int32_t> list) const {
  if (_positions.empty()) return {};
  return {std::ranges::find(list, _marks.lowSequenceNumber), list.end()};
}

// Looks at the first `count` positions. Returns whether any of them is missing.
bool SessionInfo::StrikeReceived(std::span<int32_t> entries, size_t count) const {
  bool missing = false;
  for (size_t i = 0; i < std::min(count, entries.size()); ++i) {
    // Entries beyond the last position count as missing too, which matters when the caller expects
    // more media than has arrived.
    if (i < _positions.size() && _positions[i].Received()) {
      entries[i] = kNotMissing;
    } else {
      missing = true;
    }
  }
  return missing;
}

void SessionInfo::ZeroOutNackList(std::span<int32_t> list) const {
  StrikeReceived(EntriesFromLow(list), _positions.size());
}

bool SessionInfo::ZeroOutNackListHybrid(std::span<int32_t> list) const {
  const std::span<int32_t> entries = EntriesFromLow(list);
  // The list does not contain the lowest media number, so nothing can be said about this frame,
  // and true leaves its state alone.
  if (entries.empty()) return true;
  const size_t entriesBefore = list.size() - entries.size();
  // The number just before the frame must already be struck, which depends on earlier frames
  // having gone through the list first.
  const bool startIsSure =
      _marks.first && entriesBefore > 0 && list[entriesBefore - 1] == kNotMissing;

  // Without a marker, anything up to the empty packets may be media.
  auto mediaCount = static_cast<int>(_positions.size());
  if (_marks.markerSequenceNumber) {
    // With low 100 and the marker at 104, five entries are media, even if only the marker packet
    // and 100 have come.
    mediaCount = IndexOf(*_marks.markerSequenceNumber) + 1;
  } else if (_marks.emptyPackets) {
    mediaCount = std::max(mediaCount, IndexOf(_marks.emptyPackets->low));
  }
  const bool missing = StrikeReceived(entries, static_cast<size_t>(mediaCount));

  if (_marks.emptyPackets) {
    const int last =
        std::min(IndexOf(_marks.emptyPackets->high), static_cast<int>(entries.size()) - 1);
    // Only the ends of the empty range are known, so all numbers between them are struck, limited
    // to the part that the list covers.
    for (int i = std::max(IndexOf(_marks.emptyPackets->low), 0); i <= last; ++i) {
      entries[i] = kNotMissing;
    }
  }
  return missing || !startIsSure;
}

}  // namespace kavrel::video
