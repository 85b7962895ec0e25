/*
 * Carries packets into the jitter buffer and frames out of it. InsertPacket() gives each frame its
 * render time, and empties the buffer when that time or the target delay is implausible.
 * FrameForDecoding() waits for a next frame, brings the timing up to date and prefers a complete
 * frame, falling back on OverdueFrame() once the time has run out; there the dual receiver may get
 * its copy of the buffer. UpdateState() and DualDecoderCaughtUp() move the dual receiver between
 * its states.
 */
#include "video_coding/receive/video_receiver.h"

#include <algorithm>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kMaxDelayMs = 2000;

}  // namespace

void VideoReceiver::Reset() {
  if (_buffer.Running()) {
    _buffer.Flush();
  } else {
    _buffer.Start();
  }
  static_cast<void>(_renderWait->Reset());  // Only an event never made fails.
  if (_master) {
    _state = ReceiverState::kActive;
  } else {
    SetNackMode(NackMode::kNone);
  }
}

void VideoReceiver::SetNackMode(NackMode mode) {
  _buffer.SetNackMode(mode);
  if (!_master) _state = ReceiverState::kPassive;
}

int32_t VideoReceiver::InsertPacket(const VideoPacket& packet) {
  const ScopedLock lock = _buffer.Hold();
  FrameBuffer* frame = nullptr;
  if (const int32_t result = _buffer.GetFrame(packet, frame); result < 0) {
    return result == kVideoOldPacket ? kVideoOk : result;
  }
  if (packet.video.width != 0 && packet.video.height != 0) {
    frame->encodedWidth = packet.video.width;
    frame->encodedHeight = packet.video.height;
  }

  const int64_t nowMs = TickCounter::NowMs();
  if (_master) {
    _trace.Debug("Packet seqNo %u of frame %u at %u", packet.sequenceNumber, packet.timestamp,
                 WrapTo<uint32_t>(nowMs));
  }
  const int64_t renderTimeMs = _timing.RenderTimeMs(packet.timestamp, nowMs);
  // The packet at hand is not inserted either, yet the caller gets kVideoOk: reception simply
  // begins anew.
  if (!IsPlausible(renderTimeMs, nowMs)) {
    _buffer.Flush();
    _timing.Reset();
    return kVideoOk;
  }
  // Only a frame's first packet sets its render time, so this must come before the insertion,
  // which fills the buffer.
  if (frame->buffer.Empty()) {
    if (_master) {
      _trace.Debug("First packet of frame %u at %u", packet.timestamp, WrapTo<uint32_t>(nowMs));
    }
    frame->renderTimeMs = renderTimeMs;
  }

  if (Failed(_buffer.InsertPacket(*frame, packet))) {
    _trace.Error("Error inserting packet seqNo=%u, timeStamp=%u", packet.sequenceNumber,
                 packet.timestamp);
    return kVideoJitterBufferError;
  }
  return kVideoOk;
}

bool VideoReceiver::IsPlausible(int64_t renderTimeMs, int64_t nowMs) const {
  if (renderTimeMs < 0) return false;
  if (renderTimeMs < nowMs - kMaxDelayMs) {
    _trace.Warning(
        "This frame should have been rendered more than %u ms ago.Flushing jitter buffer and "
        "resetting timing.",
        kMaxDelayMs);
    return false;
  }
  if (_timing.TargetDelay() > kMaxDelayMs) {
    _trace.Warning("More than %u ms target delay. Flushing jitter buffer and resetting timing.",
                   kMaxDelayMs);
    return false;
  }
  return true;
}

FrameBuffer* VideoReceiver::FrameForDecoding(uint16_t maxWaitMs, bool renderTiming,
                                             VideoReceiver* dual) {
  // One deadline covers both waits: if 30 of 50 ms pass before a timestamp is known, 20 remain;
  // past the deadline the rest saturates to 0.
  const int64_t deadlineMs = TickCounter::NowMs() + maxWaitMs;
  const std::optional<NextFrame> next = _buffer.NextTimestamp(maxWaitMs);
  if (!next) return nullptr;
  _timing.SetRequiredDelay(_buffer.EstimatedJitterMs());
  _timing.UpdateCurrentDelay(next->timestamp);

  const auto remainingMs = SaturateTo<uint32_t>(deadlineMs - TickCounter::NowMs());
  FrameBuffer* const frame = renderTiming ? EarliestFrame(remainingMs, next->renderTimeMs, dual)
                                          : FrameWhenDue(remainingMs, next->renderTimeMs, dual);
  if (!frame) return nullptr;

  // A retransmission's arrival says nothing about the sender's clock.
  if (frame->LatestPacketTimeMs() >= 0 && !frame->Retransmitted()) {
    _timing.IncomingTimestamp(frame->timeStamp, frame->LatestPacketTimeMs());
  }
  return frame;
}

uint32_t VideoReceiver::TimeLeft(int64_t renderTimeMs) const {
  return _timing.MaxWaitingTime(renderTimeMs, TickCounter::NowMs());
}

// Waits for a complete frame for the shorter of the two times. With 80 ms left and a limit of 50
// it gives null after 50 ms, as 30 remain; OverdueFrame() gets its turn only when none remain.
FrameBuffer* VideoReceiver::EarliestFrame(uint32_t maxWaitMs, int64_t renderTimeMs,
                                          VideoReceiver* dual) {
  const uint32_t waitMs = std::min(TimeLeft(renderTimeMs), maxWaitMs);
  if (FrameBuffer* const frame = _buffer.CompleteFrameForDecoding(waitMs)) return frame;
  return TimeLeft(renderTimeMs) > 0 ? nullptr : OverdueFrame(dual);
}

// Does not wait at all when the limit ends before the frame is due. Otherwise it waits until then,
// and asks for the complete frame with no further delay.
FrameBuffer* VideoReceiver::FrameWhenDue(uint32_t maxWaitMs, int64_t renderTimeMs,
                                         VideoReceiver* dual) {
  const uint32_t waitMs = TimeLeft(renderTimeMs);
  if (maxWaitMs < waitMs) return nullptr;
  _renderWait->Wait(waitMs);
  FrameBuffer* const frame = _buffer.CompleteFrameForDecoding(0);
  return frame ? frame : OverdueFrame(dual);
}

FrameBuffer* VideoReceiver::OverdueFrame(VideoReceiver* dual) {
  // Held throughout, so that the frame taken is the one that was judged.
  const ScopedLock lock = _buffer.Hold();
  // The copy is made before the frame is taken out, so that the dual receiver can still wait for
  // that frame's lost packets. Only a passive one is overwritten; an active one is already at work
  // on its own copy.
  if (dual && dual->State() == ReceiverState::kPassive &&
      dual->GetNackMode() == NackMode::kInfinite && !_buffer.CompleteSequenceWithNextFrame()) {
    dual->CopyJitterBufferFrom(*this);
  }
  return _buffer.FrameForDecoding();
}

bool VideoReceiver::UpdateState(const EncodedFrame& primaryFrame) {
  if (GetNackMode() == NackMode::kNone) return false;
  // A complete key frame needs nothing before it, so there is nothing left to repair, whatever the
  // state.
  if (primaryFrame.completeFrame && primaryFrame.frameType == VideoFrameType::kKey) {
    _state = ReceiverState::kPassive;
  } else if (!primaryFrame.Intact()) {
    // exchange() gives the old state, so only the call that wakes the receiver returns true;
    // further damaged frames return false.
    return _state.exchange(ReceiverState::kActive) != ReceiverState::kActive;
  } else if (_state == ReceiverState::kWaitingForPrimary) {
    _state = ReceiverState::kPassive;
  }
  return false;
}

bool VideoReceiver::DualDecoderCaughtUp(const EncodedFrame& dualFrame, VideoReceiver& dual) const {
  // OverdueFrame() takes the same lock before it tests for kPassive, so it cannot come between the
  // check and the change of state.
  const ScopedLock lock = _buffer.Hold();
  // A frame that is taken but not yet decoded would be applied to the repaired state a second time.
  if (_buffer.LastDecodedTimestamp() != dualFrame.timeStamp || _buffer.HasFrameOut()) return false;
  dual._state = ReceiverState::kWaitingForPrimary;
  return true;
}

}  // namespace kavrel::video
