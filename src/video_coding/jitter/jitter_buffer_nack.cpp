// The jitter buffer's list of packets to ask for again.
#include <array>

#include "video_coding/jitter/jitter_buffer.h"
#include "video_coding/jitter/wrap_order.h"

namespace kavrel::video {
namespace {

// RangeLength treats a `high` at most this far below `low` as reordering rather than as a wrap
// through zero.
constexpr int kMaxReorderedPackets = 255;

// The count of numbers after `low` up to `high`. A `high` that is a little behind is no wrap.
size_t RangeLength(uint16_t low, uint16_t high) {
  // With low 1000 and high 900 the gap of 100 means nothing is missing. With low 65530 and high 5
  // the gap is 65525, so the numbers have wrapped and the result is 11.
  if (high < low && low - high <= kMaxReorderedPackets) return 0;
  return WrapTo<uint16_t>(high - low);
}

}  // namespace

NackRequest JitterBuffer::NackList() {
  ScopedLock lock(*_lock);
  if (!WaitsForNack()) return {};
  const std::optional<uint16_t> high = HighestSequenceNumber();
  if (!high) return {};
  if (!_decoded.sequenceNumber) return {.keyFrameWanted = true};
  const uint16_t low = *_decoded.sequenceNumber;
  const size_t length = RangeLength(low, *high);
  // This has to come before the list is cut from `storage`, which holds no more than
  // kMaxNackListLength entries.
  if (length > kMaxNackListLength) return RestartFromKeyFrame(low, *high);

  std::array<int32_t, kMaxNackListLength> storage;
  const std::span<int32_t> list = std::span(storage).first(length);
  // The list starts out as every number after the last decoded one; the frames then strike what
  // they hold.
  for (size_t i = 0; i < length; ++i) list[i] = WrapTo<uint16_t>(low + 1 + i);
  StrikeReceivedPackets(list);

  _requested.clear();
  for (const int32_t entry : list) {
    if (entry != kNotMissing) _requested.push_back(static_cast<uint16_t>(entry));
  }
  return {.sequenceNumbers = _requested};
}

std::optional<uint16_t> JitterBuffer::HighestSequenceNumber() const {
  std::optional<uint16_t> highest;
  for (const FrameBuffer* frame : _frames) {
    const std::optional<uint16_t> high = frame->Session().HighSequenceNumber();
    if (frame->State() == FrameBufferState::kEmpty || !high) continue;
    if (!highest || IsLaterInStream(*high, *highest)) highest = high;
  }
  return highest;
}

// Too much is missing to ask for: gives up on everything before a key frame that is near enough.
NackRequest JitterBuffer::RestartFromKeyFrame(uint16_t low, uint16_t high) {
  _trace.Warning(
      "Nack list too large, try to find a key frame and restart from seq: %d. Lowest seq in jb %d",
      high, low);
  const Tracer trace(kTraceVideoCoding);
  // Both ends are read again on each turn, because recycling changes which frames are listed.
  while (RecycleUntilKeyFrame()) {
    const std::optional<uint16_t> highest = HighestSequenceNumber();
    const std::optional<uint16_t> keyLow = _frames.First()->Session().LowSequenceNumber();
    if (!highest || !keyLow) return {};
    high = *highest;
    if (RangeLength(*keyLow, high) < kMaxNackListLength) {
      trace.Debug("\tKey frame found. _lastDecodedSeqNum[0] %d", -1);
      return {};
    }
  }
  // Counting from the highest number received makes the next range start there, so the same gap
  // does not overflow the list again while the key frame is on its way.
  _decoded.sequenceNumber = high;
  trace.Debug("\tNo key frame found, request one. _lastDecodedSeqNum[0] %d", high);
  return {.keyFrameWanted = true};
}

void JitterBuffer::StrikeReceivedPackets(std::span<int32_t> list) {
  for (FrameBuffer* frame : _frames) {
    if (frame->State() == FrameBufferState::kEmpty) continue;
    if (_nackMode != NackMode::kHybrid) {
      frame->Session().ZeroOutNackList(list);
    } else if (!frame->Session().ZeroOutNackListHybrid(list)) {
      // False means that the start of the frame is sure and no media packet is missing, so the
      // frame can be decoded without waiting for more.
      frame->SetState(FrameBufferState::kDecodable);
    }
  }
}

}  // namespace kavrel::video
