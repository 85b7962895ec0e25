// How the jitter buffer finds the packets to request again.
#include "video_coding/receive/jitter_buffer.h"
#include "video_coding/receive/rtp_order.h"

namespace kavrel::video {
namespace {

// At exactly 100 ms hybrid mode no longer waits for retransmissions.
constexpr uint32_t kMaxHybridRttMs = 100;
constexpr int kMaxReorderDistance = 256;

/// The numbers behind `low`, up to `high`. None when `high` is merely a late packet.
size_t NumbersBetween(uint16_t low, uint16_t high) {
  // From 65530 to 4 the plain distance is 65526, so the numbers have wrapped and the result is 10.
  // From 100 to 90 it is only 10, which means a late packet and gives 0.
  return high < low && low - high < kMaxReorderDistance ? 0 : WrapTo<uint16_t>(high - low);
}

}  // namespace

void JitterBuffer::SetNackMode(NackMode mode) {
  ScopedLock lock(*_lock);
  _nackMode = mode;
  // Otherwise the estimator would go on adding round trips for retransmissions that are no longer
  // requested.
  if (mode == NackNone) _estimator.ResetNackCount();
}

NackMode JitterBuffer::GetNackMode() const {
  ScopedLock lock(*_lock);
  return _nackMode;
}

bool JitterBuffer::WaitsForNack() const {
  return _nackMode == NackInfinite || (_nackMode == NackHybrid && _rttMs < kMaxHybridRttMs);
}

std::optional<uint16_t> JitterBuffer::HighestSequenceNumber() const {
  std::optional<uint16_t> highest;
  for (const FrameBuffer* frame : _frames) {
    const auto high = frame->Session().HighSequenceNumber();
    if (frame->State() == FrameBufferState::kEmpty || !high) continue;
    if (!highest || IsNewer(*high, *highest, kBufferWrapWindow)) highest = high;
  }
  return highest;
}

// Lists every number after the last decoded one up to the highest received, then strikes out what
// has arrived. Without a decoded frame there is no starting point, so a key frame is requested
// instead.
NackRequest JitterBuffer::NackList() {
  ScopedLock lock(*_lock);
  const auto low = _stream.lastDecodedSequenceNumber;
  const auto high = HighestSequenceNumber();
  if (!WaitsForNack() || !high) return {};
  if (!low) return {.keyFrameWanted = true};
  const size_t count = NumbersBetween(*low, *high);
  if (count > kMaxNackListSize) return RestartAtKeyFrame(*low, *high);

  // Left uninitialised: only the first `count` entries are used, and the check above keeps `count`
  // within the array. Entries are wider than a sequence number so that negative values can mark
  // the struck ones.
  std::array<int32_t, kMaxNackListSize> storage;
  const auto list = std::span(storage).first(count);
  uint16_t number = *low;
  // After 65534 the entries are 65535, 0, 1 and so on.
  for (int32_t& entry : list) entry = number = NextSequenceNumber(number);
  StrikeReceivedPackets(list);

  // InsertPacket looks here to recognise retransmitted packets, whose frames are then kept out of
  // the jitter samples.
  _stream.reportedNacks.clear();
  for (const int32_t entry : list) {
    if (entry >= 0) _stream.reportedNacks.push_back(static_cast<uint16_t>(entry));
  }
  return {.sequenceNumbers = _stream.reportedNacks};
}

void JitterBuffer::StrikeReceivedPackets(std::span<int32_t> list) {
  for (FrameBuffer* frame : _frames) {
    if (frame->State() == FrameBufferState::kEmpty) continue;
    SessionInfo& session = frame->Session();
    if (_nackMode == NackHybrid) {
      session.ZeroOutNackListHybrid(list, 1.0F);
      // This state lets FrameForDecoding pick a key frame that is not complete.
      if (!session.IsNacked()) frame->SetState(FrameBufferState::kDecodable);
    } else {
      session.ZeroOutNackList(list);
    }
  }
}

NackRequest JitterBuffer::RestartAtKeyFrame(uint16_t low, uint16_t high) {
  _trace.Warning(
      "Nack list too large, try to find a key frame and restart from seq: %d. Lowest seq in jb %d",
      high, low);
  const Tracer trace(kTraceVideoCoding);
  while (RecycleUntilKeyFrame()) {
    const uint16_t keyFrameLow = _frames.First()->Session().LowSequenceNumber().value_or(high);
    // Dropping goes on until the rest fits a list: with `high` at 1449 a key frame starting at
    // 1000 is kept, with 1450 it is dropped too.
    if (NumbersBetween(keyFrameLow, high) < kMaxNackListSize) {
      trace.Debug("\tKey frame found. _lastDecodedSeqNum[0] %d", -1);
      return {};
    }
  }
  // All frames are gone by now, so the next list starts behind `high` instead of asking for the
  // lost range again.
  _stream.lastDecodedSequenceNumber = high;
  trace.Debug("\tNo key frame found, request one. _lastDecodedSeqNum[0] %d", high);
  return {.keyFrameWanted = true};
}

}  // namespace kavrel::video
