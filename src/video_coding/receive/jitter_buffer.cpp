// The jitter buffer's life cycle, its input and its measurements.
#include "video_coding/receive/jitter_buffer.h"

#include <algorithm>
#include <utility>

#include "platform/tick_counter.h"
#include "video_coding/receive/rtp_order.h"

namespace kavrel::video {
namespace {

// This many old packets or frames in a row mean that the sender has restarted its clock.
constexpr uint32_t kMaxConsecutiveOldPackets = 300;
// The count must go past this limit, so the 61st complete but old frame in a row is the one that
// flushes.
constexpr uint32_t kMaxConsecutiveOldFrames = 60;
// Measured from the awaited frame's latest packet, so each late packet starts the wait again.
constexpr int64_t kMaxCompletionWaitMs = 2000;
constexpr uint32_t kSchedulingJitterMs = 10;
/// Above this, FEC rather than retransmission does most of the hybrid mode's work.
constexpr uint32_t kLowRttMs = 20;

}  // namespace

JitterBuffer::JitterBuffer(int32_t traceId, bool master)
    : _trace(kTraceVideoCoding, traceId), _master(master), _estimator(traceId) {}

// The estimator is left alone here and in Stop, so what it learnt about the channel survives a
// restart; only Flush resets it. Of the statistics, the drop count alone is carried over.
void JitterBuffer::Start() {
  ScopedLock lock(*_lock);
  _running = true;
  _statistics = {.rates = IncomingRateMeter(TickCounter::NowMs()),
                 .droppedFrames = _statistics.droppedFrames};
  _stream = {};
  _rttMs = 0;
  _frameEvent->Reset();
  _packetEvent->Reset();
  _trace.Debug("JB(%p): Jitter buffer: start", static_cast<void*>(this));
}

// `_running` is cleared before the events are set, and all of it under the lock. A waiter that
// wakes therefore finds the buffer stopped and leaves its loop instead of waiting again.
void JitterBuffer::Stop() {
  ScopedLock lock(*_lock);
  _running = false;
  _frames.Clear();
  _stream = {};
  _frameEvent->Set();
  _packetEvent->Set();
  _trace.Debug("JB(%p): Jitter buffer: stop", static_cast<void*>(this));
}

bool JitterBuffer::Running() const {
  ScopedLock lock(*_lock);
  return _running;
}

// Also called by Admit and UpdateFrameState while they hold the lock, so the lock has to be
// re-entrant. A caller must not touch a listed frame afterwards, because the list has been
// emptied.
void JitterBuffer::Flush() {
  ScopedLock lock(*_lock);
  _frames.Clear();
  _stream = {};
  _estimator.Reset();
  _frameEvent->Reset();
  _packetEvent->Reset();
  _trace.Debug("JB(%p): Jitter buffer: flush", static_cast<void*>(this));
}

// The copy stops early when no free frame is left, and then holds only the frames copied so far. A
// buffer whose length differs after the assignment gives away a failed allocation, and that frame
// is discarded rather than listed damaged.
void JitterBuffer::CopyFrom(const JitterBuffer& other) {
  ScopedLock lock(*_lock);
  ScopedLock otherLock(*other._lock);
  _running = other._running;
  _rttMs = other._rttMs;
  _stream = other._stream;
  _statistics = other._statistics;
  _estimator = other._estimator;
  _frames.Clear();
  for (const FrameBuffer* frame : other._frames) {
    FrameBuffer* copy = _frames.TakeFree();
    if (!copy) break;
    *copy = *frame;
    if (copy->buffer.Length() == frame->buffer.Length()) {
      _frames.Insert(*copy);
    } else {
      _frames.Discard(*copy);  // out of memory
    }
  }
}

// An equal timestamp counts as old too: after frame 3000 was decoded, a packet of frame 3000 is
// old. Before the first decoded frame nothing is old.
bool JitterBuffer::IsOld(uint32_t timestamp) const {
  const auto last = _stream.lastDecodedTimestamp;
  return last && LatestTimestamp(*last, timestamp) == *last;
}

// False when nothing has been decoded yet and when the frame has no sequence number, so callers
// that accept any first frame must test for that themselves.
bool JitterBuffer::FollowsLastDecoded(const FrameBuffer& frame) const {
  const auto last = _stream.lastDecodedSequenceNumber;
  return last && frame.Session().LowSequenceNumber() == NextSequenceNumber(*last);
}

// Old packets without payload are let through, since TrackLatePacket uses them to move the last
// decoded number on; they also end a run of old packets. The 301st old packet in a row flushes the
// buffer but is still refused itself. The next one is then no longer old, because the flush forgot
// the last timestamp.
int32_t JitterBuffer::Admit(const VideoPacket& packet) {
  ScopedLock lock(*_lock);
  if (!_running) return kVideoUninitialized;
  if (IsOld(packet.timestamp) && !packet.payload.empty()) {
    if (++_stream.consecutiveOldPackets > kMaxConsecutiveOldPackets) Flush();
    return kVideoOldPacket;
  }
  _stream.consecutiveOldPackets = 0;
  return kVideoOk;
}

// Prefers the listed frame with the packet's timestamp, then a free one. If neither exists, frames
// are sacrificed to make room, and whether a key frame was found on the way does not matter here.
// A frame from TakeFreeFrame is not in the list until InsertPacket puts it there.
FrameBuffer* JitterBuffer::GetFrame(const VideoPacket& packet) {
  FrameBuffer* frame =
      _frames.Find([&](const FrameBuffer& listed) { return listed.timeStamp == packet.timestamp; });
  if (!frame) frame = TakeFreeFrame();
  if (frame) return frame;
  RecycleUntilKeyFrame();
  return TakeFreeFrame();
}

FrameBuffer* JitterBuffer::TakeFreeFrame() {
  const size_t allocated = _frames.AllocatedFrames();
  FrameBuffer* frame = _frames.TakeFree();
  if (_frames.AllocatedFrames() > allocated) {
    _trace.Debug("JB(%p) FB(%p): Jitter buffer increased to:%zu frames", static_cast<void*>(this),
                 static_cast<void*>(frame), _frames.AllocatedFrames());
  }
  return frame;
}

// Drops at least the oldest frame, even if that is a key frame, so repeated calls make progress.
// It stops once the new oldest frame is not a delta frame, and returns false when the list has run
// empty. Clearing the last sequence number lets the frame that is found start the stream without a
// predecessor.
bool JitterBuffer::RecycleUntilKeyFrame() {
  _stream.lastDecodedSequenceNumber.reset();
  while (FrameBuffer* oldest = _frames.First()) {
    // The drop is counted inside the trace's argument, so the statistic depends on this call
    // staying.
    _trace.Warning("Jitter buffer drop count:%u, lowSeq %d", ++_statistics.droppedFrames,
                   oldest->Session().LowSequenceNumber().value_or(0));
    _trace.Debug("JB(%p) FB(%p): RecycleFrame, size:%u", static_cast<void*>(this),
                 static_cast<void*>(oldest), oldest->buffer.Length());
    _frames.Discard(*oldest);
    if (const FrameBuffer* next = _frames.First();
        next && next->Session().Type() != kVideoFrameDelta) {
      // One tick before the frame makes everything earlier old but not the frame itself: for 9000
      // the last timestamp becomes 8999.
      _stream.lastDecodedTimestamp = next->timeStamp - 1;
      return true;
    }
  }
  return false;
}

// A stopped buffer answers kNoRoom, like a full one. The packet that opens a frame returns
// kFirstPacket even if it completes the frame, so callers can't learn of completion from the
// result alone.
InsertResult JitterBuffer::InsertPacket(const VideoPacket& packet, int64_t renderTimeMs) {
  ScopedLock lock(*_lock);
  FrameBuffer* frame = _running ? GetFrame(packet) : nullptr;
  if (!frame) return InsertResult::kNoRoom;
  const int64_t nowMs = TickCounter::NowMs();
  if (_master && frame->buffer.Empty()) {
    _trace.Debug("First packet of frame %u at %u", packet.timestamp, WrapTo<uint32_t>(nowMs));
  }
  TrackLatePacket(packet, nowMs);

  const InsertResult result = frame->InsertPacket(packet, nowMs, renderTimeMs);
  if (Failed(result)) {
    _frames.Discard(*frame);
    return result;
  }
  _statistics.rates.AddBytes(packet.payload.size());
  if (std::ranges::count(_stream.reportedNacks, packet.sequenceNumber) > 0)
    frame->retransmitted = true;
  // The frame must be listed before UpdateFrameState, which searches the list for a frame to hand
  // out and may discard this one. For that reason the frame is not used after that call.
  const bool newFrame = _frames.Insert(*frame);
  if (result == InsertResult::kComplete) UpdateFrameState(*frame);
  if (result != InsertResult::kDuplicate) _packetEvent->Set();
  return newFrame ? InsertResult::kFirstPacket : result;
}

// Runs before the packet is inserted, so packets that then fail to insert are included as well. If
// the awaited frame's latest packet came at 10000 ms, a media packet of another frame at 12000 ms
// or later closes the sample.
void JitterBuffer::TrackLatePacket(const VideoPacket& packet, int64_t nowMs) {
  if (auto& awaited = _stream.awaitingCompletion; awaited && packet.IsMedia()) {
    if (awaited->timestamp == packet.timestamp) {
      awaited->bytes += static_cast<uint32_t>(packet.payload.size());
      awaited->latestPacketTimeMs = nowMs;
    } else if (nowMs - awaited->latestPacketTimeMs >= kMaxCompletionWaitMs) {
      UpdateWaitingSample();
    }
  }
  // Empty packets trail their frame, and the next frame continues behind them.
  auto& last = _stream.lastDecodedSequenceNumber;
  if (packet.payload.empty() && packet.timestamp == _stream.lastDecodedTimestamp && last &&
      IsNewer(packet.sequenceNumber, *last, kBufferWrapWindow)) {
    last = packet.sequenceNumber;
  }
}

// Reached from InsertPacket, and from CheckForCompleteFrame when a missing marker is made up for.
// The frame may be discarded here, so callers have to look at its state again.
void JitterBuffer::UpdateFrameState(FrameBuffer& frame) {
  if (frame.State() == FrameBufferState::kComplete) return;  // an empty packet has joined it
  if (_master) {
    _trace.Debug("JB(%p) FB(%p): Complete frame added to jitter buffer, size:%u type %d",
                 static_cast<void*>(this), static_cast<void*>(&frame), frame.buffer.Length(),
                 frame.Session().Type());
  }
  // `counted` keeps the frame rate from including a frame twice.
  if (!frame.buffer.Empty() && !frame.counted) {
    _statistics.rates.AddFrame();
    frame.counted = true;
  }
  if (IsOld(frame.timeStamp)) {
    _frames.Discard(frame);
    _trace.Debug("JB(%p) FB(%p): Dropping old frame in Jitter buffer", static_cast<void*>(this),
                 static_cast<void*>(&frame));
    _trace.Warning("Jitter buffer drop count: %u, consecutive drops: %u",
                   ++_statistics.droppedFrames, _stream.consecutiveOldFrames);
    if (++_stream.consecutiveOldFrames > kMaxConsecutiveOldFrames) Flush();
    return;
  }
  _stream.consecutiveOldFrames = 0;
  // The state has to be set before the search below. That search can come back here through
  // CheckForCompleteFrame for the oldest frame, and ends because it then finds that frame
  // complete.
  frame.SetState(FrameBufferState::kComplete);
  ++_statistics.completeFrames[static_cast<size_t>(ToVideoFrameType(frame.Session().Type()))];
  // While retransmissions are awaited, a complete frame behind a gap wakes nobody, as the decoder
  // couldn't take it yet.
  if (!WaitsForNack() || OldestCompleteContinuousFrame()) _frameEvent->Set();
}

// The exchange empties the slot, so a sample reaches the estimator only once.
void JitterBuffer::UpdateWaitingSample() {
  if (const auto sample = std::exchange(_stream.awaitingCompletion, std::nullopt)) {
    _trace.Debug("Received incomplete frame timestamp %u frame size %u at time %u",
                 sample->timestamp, sample->bytes, WrapTo<uint32_t>(sample->latestPacketTimeMs));
    SampleJitter(*sample, true);
  }
}

void JitterBuffer::SampleJitter(const FrameBuffer& frame) {
  if (frame.buffer.Empty()) return;
  _trace.Debug(
      "Received complete frame timestamp %u frame type %d frame size %u at time %u, jitter "
      "estimate was %u",
      frame.timeStamp, frame.Session().Type(), frame.buffer.Length(),
      WrapTo<uint32_t>(frame.LatestPacketTimeMs()), EstimatedJitterMs());
  SampleJitter({frame.timeStamp, frame.buffer.Length(), frame.LatestPacketTimeMs()}, false);
}

void JitterBuffer::SampleJitter(const JitterSample& sample, bool incomplete) {
  _trace.Debug("Packet received and sent to jitter estimate with: timestamp=%u wallClock=%u",
               sample.timestamp, WrapTo<uint32_t>(sample.latestPacketTimeMs));
  if (const auto delayMs =
          _stream.interFrameDelay.CalculateDelay(sample.timestamp, sample.latestPacketTimeMs)) {
    _estimator.UpdateEstimate(*delayMs, sample.bytes, incomplete);
  }
}

// The round trip is left out in hybrid mode above 20 ms: at 50 ms the multiplier is 0, at 20 ms it
// is 1. SampleJitter calls this with the lock already held.
uint32_t JitterBuffer::EstimatedJitterMs() {
  ScopedLock lock(*_lock);
  const double rttMultiplier = _nackMode == NackHybrid && _rttMs > kLowRttMs ? 0 : 1;
  // Without marker bits, a frame is known to be complete only when the next one begins.
  const uint32_t markerWaitMs =
      _stream.missingMarkerBits ? _stream.interFrameDelay.CurrentTimestampDiffMs() : 0;
  return kSchedulingJitterMs +
         SaturateTo<uint32_t>(_estimator.JitterEstimateMs(rttMultiplier) + 0.5) + markerWaitMs;
}

// The plain value decides whether to wait for retransmissions, while the estimator keeps its own
// for the length of the wait.
void JitterBuffer::SetRtt(uint32_t rttMs) {
  ScopedLock lock(*_lock);
  _rttMs = rttMs;
  _estimator.UpdateRtt(rttMs);
}

std::optional<uint32_t> JitterBuffer::LastDecodedTimestamp() const {
  ScopedLock lock(*_lock);
  return _stream.lastDecodedTimestamp;
}

ReceiveRates JitterBuffer::IncomingRates() {
  ScopedLock lock(*_lock);
  return _statistics.rates.Report(TickCounter::NowMs());
}

// Golden frames are added to the key frames and alt-ref frames to the delta frames. Start resets
// the counters, a flush does not.
FrameCount JitterBuffer::FrameCounts() const {
  ScopedLock lock(*_lock);
  const auto count = [this](VideoFrameType type) -> uint32_t {
    return _statistics.completeFrames[static_cast<size_t>(type)];
  };
  return {.keyFrames = count(VideoFrameType::kKey) + count(VideoFrameType::kGolden),
          .deltaFrames = count(VideoFrameType::kDelta) + count(VideoFrameType::kAltRef)};
}

}  // namespace kavrel::video
