// The jitter buffer's life cycle and settings, and the way in for packets.
#include "video_coding/jitter/jitter_buffer.h"

#include <algorithm>

#include "platform/tick_counter.h"
#include "video_coding/jitter/wrap_order.h"

namespace kavrel::video {
namespace {

// So much that is too old means that the sender has started again from elsewhere.
constexpr uint32_t kMaxOldPacketsInRow = 300;
constexpr uint32_t kMaxOldFramesInRow = 60;

// In hybrid mode, retransmissions are awaited below the first round-trip time. They are only given
// room in the delay up to the second; above it FEC is trusted to do most of the repair.
constexpr uint32_t kHybridNackRttMs = 100;
constexpr uint32_t kHybridDelayRttMs = 20;

// Tells objects apart in trace lines.
uint32_t Tag(const void* object) { return WrapTo<uint32_t>(reinterpret_cast<uintptr_t>(object)); }

}  // namespace

void JitterBuffer::Start() {
  ScopedLock lock(*_lock);
  _running = true;
  _counters = ReceiveCounters(TickCounter::NowMs());
  _rttMs = 0;
  RestartStream();
  TraceState("start");
}

void JitterBuffer::Stop() {
  ScopedLock lock(*_lock);
  _running = false;
  _frames.Clear();
  _decoded = {};
  static_cast<void>(_frameEvent->Set());   // Only an event never made fails.
  static_cast<void>(_packetEvent->Set());  // Only an event never made fails.
  TraceState("stop");
}

bool JitterBuffer::Running() const {
  ScopedLock lock(*_lock);
  return _running;
}

void JitterBuffer::Flush() {
  ScopedLock lock(*_lock);
  RestartStream();
  TraceState("flush");
}

void JitterBuffer::RestartStream() {
  _frames.Clear();
  _decoded = {};
  _jitter.Reset();
  _requested.clear();
  static_cast<void>(_frameEvent->Reset());   // Only an event never made fails.
  static_cast<void>(_packetEvent->Reset());  // Only an event never made fails.
}

void JitterBuffer::TraceState(const char* change) const {
  _trace.Debug("JB(0x%x): Jitter buffer: %s", Tag(this), change);
}

void JitterBuffer::CopyFrom(const JitterBuffer& other) {
  ScopedLock otherLock(*other._lock);
  ScopedLock lock(*_lock);
  _trace.SetId(other._trace.Id());
  _running = other._running;
  _frames.CopyFrom(other._frames);
  _decoded = other._decoded;
  _dropCount = other._dropCount;
  _counters = other._counters;
  _jitter = other._jitter;
  _rttMs = other._rttMs;
  _requested = other._requested;
}

void JitterBuffer::SetNackMode(NackMode mode) {
  ScopedLock lock(*_lock);
  _nackMode = mode;
  if (mode == NackMode::kNone) _jitter.Estimator().ResetNackCount();
}

NackMode JitterBuffer::GetNackMode() const {
  ScopedLock lock(*_lock);
  return _nackMode;
}

void JitterBuffer::SetRtt(uint32_t rttMs) {
  ScopedLock lock(*_lock);
  _rttMs = rttMs;
  _jitter.Estimator().UpdateRtt(rttMs);
}

bool JitterBuffer::WaitsForNack() const {
  return _nackMode == NackMode::kInfinite ||
         (_nackMode == NackMode::kHybrid && _rttMs < kHybridNackRttMs);
}

uint32_t JitterBuffer::EstimatedJitterMs() {
  ScopedLock lock(*_lock);
  const bool reliesOnFec = _nackMode == NackMode::kHybrid && _rttMs > kHybridDelayRttMs;
  return _jitter.EstimateMs(reliesOnFec ? 0 : 1);
}

ReceiveRates JitterBuffer::IncomingRates() {
  ScopedLock lock(*_lock);
  return _counters.Report(TickCounter::NowMs());
}

FrameCount JitterBuffer::FrameCounts() const {
  ScopedLock lock(*_lock);
  return _counters.CompleteFrames();
}

bool JitterBuffer::IsOld(uint32_t timestamp) const {
  return _decoded.timestamp && !IsLaterTimestamp(timestamp, *_decoded.timestamp);
}

int32_t JitterBuffer::GetFrame(const VideoPacket& packet, FrameBuffer*& frame) {
  ScopedLock lock(*_lock);
  if (!_running) return kVideoUninitialized;
  // A late packet without payload still closes a gap in the sequence numbers.
  if (IsOld(packet.timestamp) && !packet.payload.empty()) {
    if (++_decoded.oldPacketsInRow > kMaxOldPacketsInRow) Flush();
    return kVideoOldPacket;
  }
  _decoded.oldPacketsInRow = 0;

  frame =
      _frames.Find([&](const FrameBuffer& listed) { return listed.timeStamp == packet.timestamp; });
  if (!frame) frame = AcquireFrame();
  if (!frame) {
    RecycleUntilKeyFrame();
    frame = AcquireFrame();
  }
  return frame ? kVideoOk : kVideoJitterBufferError;
}

FrameBuffer* JitterBuffer::AcquireFrame() {
  const size_t poolSize = _frames.PoolSize();
  FrameBuffer* const frame = _frames.Acquire();
  if (_frames.PoolSize() > poolSize) {
    _trace.Debug("JB(0x%x) FB(0x%x): Jitter buffer increased to:%d frames", Tag(this), Tag(frame),
                 static_cast<int>(_frames.PoolSize()));
  }
  return frame;
}

// Drops the oldest frame and the delta frames after it. Returns whether anything is left.
bool JitterBuffer::RecycleUntilKeyFrame() {
  _decoded.sequenceNumber.reset();
  while (FrameBuffer* const oldest = _frames.First()) {
    _trace.Warning("Jitter buffer drop count:%u, lowSeq %d", ++_dropCount,
                   oldest->Session().LowSequenceNumber().value_or(0));
    _trace.Debug("JB(0x%x) FB(0x%x): RecycleFrame, size:%u", Tag(this), Tag(oldest),
                 oldest->buffer.Length());
    _frames.Free(*oldest);
    const FrameBuffer* const next = _frames.First();
    if (next && next->Session().Type() != kVideoFrameDelta) {
      _decoded.timestamp = next->timeStamp - 1;
      return true;
    }
  }
  return false;
}

InsertResult JitterBuffer::InsertPacket(FrameBuffer& frame, const VideoPacket& packet) {
  ScopedLock lock(*_lock);
  const int64_t nowMs = TickCounter::NowMs();
  if (packet.HasMedia()) _jitter.OnMediaPacket(packet, nowMs);
  if (packet.payload.empty()) SkipLateEmptyPacket(frame, packet);

  const bool wasEmpty = frame.State() == FrameBufferState::kEmpty;
  const InsertResult result = frame.InsertPacket(packet, nowMs);
  if (Failed(result)) {
    _frames.Free(frame);
    return result;
  }

  _counters.AddBytes(packet.payload.size());
  if (std::ranges::find(_requested, packet.sequenceNumber) != _requested.end()) {
    frame.MarkRetransmitted();
  }
  const bool firstPacket = wasEmpty && _frames.Insert(frame);
  if (result == InsertResult::kComplete) UpdateFrameState(frame);
  // Only an event never made fails.
  if (result != InsertResult::kDuplicate) static_cast<void>(_packetEvent->Set());
  return firstPacket ? InsertResult::kFirstPacket : result;
}

// Padding and FEC trail their frame, which may have gone to the decoder by then.
void JitterBuffer::SkipLateEmptyPacket(const FrameBuffer& frame, const VideoPacket& packet) {
  const bool trailsLastDecoded =
      frame.State() == FrameBufferState::kDecoding ||
      (frame.State() == FrameBufferState::kEmpty && _decoded.timestamp == packet.timestamp);
  if (trailsLastDecoded && _decoded.sequenceNumber &&
      IsLaterInStream(packet.sequenceNumber, *_decoded.sequenceNumber)) {
    _decoded.sequenceNumber = packet.sequenceNumber;
  }
}

// For a frame that has all its packets.
void JitterBuffer::UpdateFrameState(FrameBuffer& frame) {
  const FrameType type = frame.Session().Type();
  if (_master) {
    _trace.Debug("JB(0x%x) FB(0x%x): Complete frame added to jitter buffer, size:%u type %d",
                 Tag(this), Tag(&frame), frame.buffer.Length(), type);
  }
  if (!frame.buffer.Empty() && frame.MarkCounted()) _counters.AddFrame();
  if (IsOld(frame.timeStamp)) {
    DropOldFrame(frame);
    return;
  }
  _decoded.oldFramesInRow = 0;
  if (frame.State() != FrameBufferState::kComplete) _counters.AddCompleteFrame(type);
  frame.SetState(FrameBufferState::kComplete);
  // Only an event never made fails.
  if (!WaitsForNack() || OldestCompleteContinuousFrame() == &frame)
    static_cast<void>(_frameEvent->Set());
}

void JitterBuffer::DropOldFrame(FrameBuffer& frame) {
  _frames.Free(frame);
  _trace.Debug("JB(0x%x) FB(0x%x): Dropping old frame in Jitter buffer", Tag(this), Tag(&frame));
  _trace.Warning("Jitter buffer drop count: %u, consecutive drops: %u", ++_dropCount,
                 _decoded.oldFramesInRow);
  if (++_decoded.oldFramesInRow > kMaxOldFramesInRow) Flush();
}

}  // namespace kavrel::video
