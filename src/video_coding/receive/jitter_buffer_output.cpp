// How the jitter buffer picks the next frame to decode.
#include "platform/tick_counter.h"
#include "video_coding/receive/jitter_buffer.h"
#include "video_coding/receive/rtp_order.h"

namespace kavrel::video {
namespace {

bool IsUsableKeyFrame(const FrameBuffer& frame) {
  return frame.Session().Type() == kVideoFrameKey &&
         (frame.State() == FrameBufferState::kComplete ||
          frame.State() == FrameBufferState::kDecodable);
}

/// A listed frame has had a packet, so it has both numbers.
uint16_t Low(const FrameBuffer& frame) { return frame.Session().LowSequenceNumber().value_or(0); }
uint16_t High(const FrameBuffer& frame) { return frame.Session().HighSequenceNumber().value_or(0); }

}  // namespace

// Old frames go first, because they can move the last decoded number that decides which empty
// frames may go.
void JitterBuffer::CleanUp() {
  CleanUpOldFrames();
  CleanUpEmptyFrames();
}

void JitterBuffer::CleanUpOldFrames() {
  for (FrameBuffer* frame = _frames.First(); frame && IsOld(frame->timeStamp);
       frame = _frames.First()) {
    // Late packets of the frame decoded last are listed as a frame of their own. If they continue
    // its numbers, the stream moves past them: with 41 decoded and 42 to 43 left over, the frame
    // starting at 44 follows.
    if (frame->timeStamp == _stream.lastDecodedTimestamp && FollowsLastDecoded(*frame)) {
      _stream.lastDecodedSequenceNumber = High(*frame);
    }
    _frames.Discard(*frame);
  }
}

// Removes frames without data from the lowest sequence number upwards and stops at the first frame
// that holds data. An empty frame that continues the stream moves the last number on; one that
// lies behind a gap stays, since the missing packets may still come.
void JitterBuffer::CleanUpEmptyFrames() {
  auto& last = _stream.lastDecodedSequenceNumber;
  while (FrameBuffer* lowest = _frames.First()) {
    for (FrameBuffer* frame : _frames) {
      if (IsNewer(Low(*lowest), Low(*frame), kBufferWrapWindow)) lowest = frame;
    }
    if (!lowest->buffer.Empty()) return;
    if (FollowsLastDecoded(*lowest)) {
      last = High(*lowest);
    } else if (last && IsNewer(High(*lowest), *last, kBufferWrapWindow)) {
      return;
    } else if (!last && lowest->State() != FrameBufferState::kEmpty) {
      return;
    }
    _frames.Discard(*lowest);
  }
}

// With no last decoded number, any complete oldest frame is accepted as the start of the stream.
FrameBuffer* JitterBuffer::OldestCompleteContinuousFrame() {
  FrameBuffer* oldest = _frames.First();
  if (!oldest ||
      (oldest->State() != FrameBufferState::kComplete && !CheckForCompleteFrame(*oldest)))
    return nullptr;
  return !_stream.lastDecodedSequenceNumber || FollowsLastDecoded(*oldest) ? oldest : nullptr;
}

// Makes up for a missing marker bit: when the second frame starts right behind the oldest one's
// highest number, the oldest can't grow any more. `missingMarkerBits` then stays set until the
// stream is reset, which lengthens later jitter estimates.
bool JitterBuffer::CheckForCompleteFrame(FrameBuffer& oldest) {
  const FrameBuffer* next = _frames.Second();
  if (!next || oldest.Session().HaveLastPacket() || Low(*next) != NextSequenceNumber(High(oldest)))
    return false;
  _stream.missingMarkerBits = true;
  if (oldest.Session().ForceLastPacket()) UpdateFrameState(oldest);
  // UpdateFrameState may have discarded the frame instead of completing it.
  if (oldest.State() != FrameBufferState::kComplete) return false;
  SampleJitter(oldest);
  return true;
}

FrameBuffer* JitterBuffer::OldestFinishedFrame() const {
  FrameBuffer* oldest = _frames.First();
  // Without its marker or a successor, more of the frame may be on the way.
  return oldest && (oldest->Session().HaveLastPacket() || _frames.Second()) ? oldest : nullptr;
}

std::optional<JitterBuffer::FrameTimes> JitterBuffer::NextTimestamp(uint32_t maxWaitMs) {
  ScopedLock lock(*_lock);
  CleanUp();
  if (_running && !_frames.First() && maxWaitMs > 0) {
    // Reset while the lock is held, so a packet inserted as soon as the lock is released still
    // ends the wait.
    _packetEvent->Reset();
    {
      ScopedUnlock unlock(*_lock);
      _packetEvent->Wait(maxWaitMs);
    }
    // The list may have changed during the wait, and the new packet may be old or empty.
    CleanUp();
  }
  const FrameBuffer* oldest = _frames.First();
  if (!oldest) return std::nullopt;
  return FrameTimes{oldest->timeStamp, oldest->renderTimeMs};
}

FrameBuffer* JitterBuffer::CompleteFrameForDecoding(uint32_t maxWaitMs) {
  ScopedLock lock(*_lock);
  // A fixed deadline keeps repeated wake-ups from extending the wait: of 100 ms, 70 are left after
  // a wake-up at 30.
  const int64_t deadlineMs = TickCounter::NowMs() + maxWaitMs;
  while (_running) {
    CleanUp();
    FrameBuffer* frame = OldestCompleteContinuousFrame();
    // The search and the reset share one hold of the lock, so a frame completed later sets the
    // event after the reset and isn't missed. A maximum wait of 0 still gets this one search.
    _frameEvent->Reset();
    if (frame) {
      AccountForJitter(*frame);
      _frames.Remove(*frame);
      return HandOut(*frame);
    }
    const int64_t waitMs = deadlineMs - TickCounter::NowMs();
    ScopedUnlock unlock(*_lock);
    if (waitMs <= 0 || _frameEvent->Wait(static_cast<uint32_t>(waitMs)) != kEventSignaled) break;
  }
  return nullptr;
}

FrameBuffer* JitterBuffer::FrameForDecoding() {
  ScopedLock lock(*_lock);
  CleanUp();
  FrameBuffer* frame = WaitsForNack() ? OldestCompleteContinuousFrame() : OldestFinishedFrame();
  if (!frame && WaitsForNack()) frame = _frames.Find(IsUsableKeyFrame);
  if (!frame) return nullptr;

  // A frame handed out without waiting for retransmissions may still be incomplete, so its sample
  // stays open for late packets.
  if (WaitsForNack() || frame->retransmitted) {
    AccountForJitter(*frame);
  } else if (!frame->buffer.Empty()) {
    // The previous sample has to be delivered before its slot is overwritten.
    UpdateWaitingSample();
    _stream.awaitingCompletion = {frame->timeStamp, frame->buffer.Length(),
                                  frame->LatestPacketTimeMs()};
  }
  _frames.Remove(*frame);
  CleanUp();
  frame->MakeDecodable();
  // Must come before HandOut, which replaces the number compared here. With 41 decoded last, a
  // frame starting at 45 is marked; so is the first frame of a stream, which has no predecessor.
  frame->missingFrame = !FollowsLastDecoded(*frame);
  return HandOut(*frame);
}

void JitterBuffer::AccountForJitter(const FrameBuffer& frame) {
  if (frame.retransmitted) {
    _estimator.FrameNacked();  // its delay is a round trip, not jitter
  } else {
    SampleJitter(frame);
  }
}

// The frame must already be off the list, or the next CleanUp would find it old and discard it.
FrameBuffer* JitterBuffer::HandOut(FrameBuffer& frame) {
  frame.SetState(FrameBufferState::kDecoding);
  _stream.lastDecodedSequenceNumber = High(frame);
  _stream.lastDecodedTimestamp = frame.timeStamp;
  return &frame;
}

// True also when no frame is finished, since there is nothing to damage or skip. At the start of a
// stream only a complete key frame qualifies.
bool JitterBuffer::CompleteSequenceWithNextFrame() {
  ScopedLock lock(*_lock);
  CleanUp();
  const FrameBuffer* next = OldestFinishedFrame();
  if (!next) return true;
  if (!next->Session().IsComplete()) return false;
  return _stream.lastDecodedSequenceNumber ? FollowsLastDecoded(*next)
                                           : next->Session().Type() == kVideoFrameKey;
}

void JitterBuffer::ReleaseFrame(FrameBuffer& frame) {
  ScopedLock lock(*_lock);
  frame.SetState(FrameBufferState::kFree);
}

}  // namespace kavrel::video
