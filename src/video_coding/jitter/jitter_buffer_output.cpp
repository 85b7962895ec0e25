// The jitter buffer's way out: which frame goes to the decoder next.
#include <algorithm>

#include "platform/tick_counter.h"
#include "video_coding/jitter/jitter_buffer.h"
#include "video_coding/jitter/wrap_order.h"

namespace kavrel::video {
namespace {

// Every listed frame has had a packet, and so has both numbers.
uint16_t LowOf(const FrameBuffer& frame) { return frame.Session().LowSequenceNumber().value_or(0); }
uint16_t HighOf(const FrameBuffer& frame) {
  return frame.Session().HighSequenceNumber().value_or(0);
}

bool IsUsableKeyFrame(const FrameBuffer& frame) {
  return frame.Session().Type() == kVideoFrameKey &&
         (frame.State() == FrameBufferState::kComplete ||
          frame.State() == FrameBufferState::kDecodable);
}

}  // namespace

// False as long as nothing has been decoded. The successor wraps: after 65535 comes 0.
bool JitterBuffer::FollowsLastDecoded(const FrameBuffer& frame) const {
  return _decoded.sequenceNumber && LowOf(frame) == NextSequenceNumber(*_decoded.sequenceNumber);
}

void JitterBuffer::CleanUp() {
  CleanUpOldFrames();
  CleanUpEmptyFrames();
}

void JitterBuffer::CleanUpOldFrames() {
  while (FrameBuffer* const oldest = _frames.First()) {
    if (!IsOld(oldest->timeStamp)) return;
    // Late packets of the frame decoded last form a frame of their own with the same timestamp. If
    // 12 was decoded last and this one holds 13 and 14, moving on to 14 lets a frame that starts
    // at 15 still count as continuous. The number must be read before the frame is freed.
    if (oldest->timeStamp == _decoded.timestamp && FollowsLastDecoded(*oldest)) {
      _decoded.sequenceNumber = HighOf(*oldest);
    }
    _frames.Free(*oldest);
  }
}

// Frames without bytes have nothing to decode; they only carry the sequence forward.
void JitterBuffer::CleanUpEmptyFrames() {
  while (_frames.First() && _decoded.sequenceNumber) {
    // A non-empty list makes the dereference valid. Frames are compared by sequence number here,
    // not by their place in the list.
    FrameBuffer& lowest = **std::min_element(_frames.begin(), _frames.end(),
                                             [](const FrameBuffer* a, const FrameBuffer* b) {
                                               return IsLaterInStream(LowOf(*b), LowOf(*a));
                                             });
    if (!lowest.buffer.Empty()) return;
    if (FollowsLastDecoded(lowest)) {
      // An empty frame right after the last decoded one closes the sequence up to its own end. One
      // that lies wholly behind is just freed. Any other has a gap before it and must stay, or the
      // missing packets would go unnoticed.
      _decoded.sequenceNumber = HighOf(lowest);
    } else if (!IsLaterInStream(*_decoded.sequenceNumber, HighOf(lowest))) {
      return;
    }
    _frames.Free(lowest);
  }
}

FrameBuffer* JitterBuffer::OldestCompleteContinuousFrame() {
  FrameBuffer* const oldest = _frames.First();
  if (!oldest) return nullptr;
  // CheckForCompleteFrame may change the frame's state, so it runs only when the frame is not
  // complete already.
  if (oldest->State() != FrameBufferState::kComplete && !CheckForCompleteFrame(*oldest)) {
    return nullptr;
  }
  return !_decoded.sequenceNumber || FollowsLastDecoded(*oldest) ? oldest : nullptr;
}

// Some senders set no marker bits. A frame has ended all the same if the next follows at once.
bool JitterBuffer::CheckForCompleteFrame(FrameBuffer& oldest) {
  // With packets 5 to 7 in the oldest frame and 8 as the low number of the next, nothing can lie
  // between them, so 7 must have been the last packet.
  const FrameBuffer* const next = _frames.Second();
  if (!next || oldest.Session().HasLastPacket() || oldest.Session().LostPacketsAfterMedia() ||
      LowOf(*next) != NextSequenceNumber(HighOf(oldest))) {
    return false;
  }
  _jitter.OnMissingMarkerBit();
  if (oldest.ForceLastPacket()) UpdateFrameState(oldest);
  return oldest.State() == FrameBufferState::kComplete;
}

// The oldest frame, unless the rest of it may not even have been sent yet.
FrameBuffer* JitterBuffer::OldestEndedFrame() const {
  FrameBuffer* const oldest = _frames.First();
  return oldest && (oldest->Session().HasLastPacket() || _frames.Second()) ? oldest : nullptr;
}

std::optional<NextFrame> JitterBuffer::NextTimestamp(uint32_t maxWaitMs) {
  ScopedLock lock(*_lock);
  if (!_running) return std::nullopt;
  CleanUp();
  if (!_frames.First()) {
    // The reset happens under the lock and before the wait, so a signal given after the unlock
    // still ends the wait.
    static_cast<void>(_packetEvent->Reset());  // Only an event never made fails.
    ScopedUnlock unlock(*_lock);
    _packetEvent->Wait(maxWaitMs);
  }
  // The list may have changed while the lock was released, so nothing read before the wait is used
  // after it.
  CleanUp();
  const FrameBuffer* const oldest = _frames.First();
  if (!oldest) return std::nullopt;
  return NextFrame{oldest->timeStamp, oldest->renderTimeMs};
}

FrameBuffer* JitterBuffer::CompleteFrameForDecoding(uint32_t maxWaitMs) {
  const int64_t deadlineMs = TickCounter::NowMs() + maxWaitMs;
  ScopedLock lock(*_lock);
  while (_running) {
    CleanUp();
    FrameBuffer* const frame = OldestCompleteContinuousFrame();
    // Reset after looking and still under the lock: a frame completed later signals again and
    // wakes the wait below.
    static_cast<void>(_frameEvent->Reset());  // Only an event never made fails.
    if (frame) return TakeAwaitedFrame(frame);

    // Every turn waits only for what is left, so repeated signals cannot stretch the total. A
    // deadline already passed saturates to 0 and ends the loop.
    const auto waitMs = SaturateTo<uint32_t>(deadlineMs - TickCounter::NowMs());
    if (waitMs == 0) break;
    ScopedUnlock unlock(*_lock);
    if (_frameEvent->Wait(waitMs) != kEventSignaled) break;
  }
  return nullptr;
}

FrameBuffer* JitterBuffer::FrameForDecoding() {
  ScopedLock lock(*_lock);
  if (!_running) return nullptr;
  CleanUp();
  // While retransmissions are awaited, an incomplete frame is not handed out. A usable key frame
  // may jump the queue, since it needs no earlier frame.
  if (WaitsForNack()) {
    FrameBuffer* const next = OldestCompleteContinuousFrame();
    return TakeAwaitedFrame(next ? next : _frames.Find(IsUsableKeyFrame));
  }

  FrameBuffer* const frame = OldestEndedFrame();
  if (!frame) return nullptr;
  // A retransmitted frame came late because of the round trip, so it is counted rather than used
  // as a jitter sample.
  if (frame->Retransmitted()) {
    _jitter.Estimator().FrameNacked();
  } else {
    _jitter.OnOverdueFrame(*frame);
  }
  // Must be settled before HandOut, which moves the last decoded number to this very frame.
  frame->missingFrame = !FollowsLastDecoded(*frame);
  return HandOut(*frame);
}

// For a frame, if any, that has all the packets it is going to get.
FrameBuffer* JitterBuffer::TakeAwaitedFrame(FrameBuffer* frame) {
  if (!frame) return nullptr;
  if (frame->Retransmitted()) {
    _jitter.Estimator().FrameNacked();
  } else {
    _jitter.OnCompleteFrame(*frame);
  }
  return HandOut(*frame);
}

FrameBuffer* JitterBuffer::HandOut(FrameBuffer& frame) {
  // Taken off the list first, so that the CleanUp below, which frees listed frames that are now
  // old, cannot free the frame being returned. The caller gives it back through ReleaseFrame.
  _frames.Unlist(frame);
  frame.MakeDecodable();
  frame.SetState(FrameBufferState::kDecoding);
  _decoded.sequenceNumber = HighOf(frame);
  _decoded.timestamp = frame.timeStamp;
  CleanUp();
  return &frame;
}

void JitterBuffer::ReleaseFrame(FrameBuffer& frame) {
  ScopedLock lock(*_lock);
  _frames.Free(frame);
}

bool JitterBuffer::HasFrameOut() const {
  ScopedLock lock(*_lock);
  return _frames.AnyDecoding();
}

bool JitterBuffer::CompleteSequenceWithNextFrame() {
  ScopedLock lock(*_lock);
  CleanUp();
  // With no ended frame waiting there is nothing that could break the sequence, so the answer is
  // true.
  const FrameBuffer* const next = OldestEndedFrame();
  if (!next) return true;
  if (!next->Session().IsComplete()) return false;
  return _decoded.sequenceNumber ? FollowsLastDecoded(*next)
                                 : next->Session().Type() == kVideoFrameKey;
}

std::optional<uint32_t> JitterBuffer::LastDecodedTimestamp() const {
  ScopedLock lock(*_lock);
  return _decoded.timestamp;
}

}  // namespace kavrel::video
