#include "video_coding/receive/video_receiver.h"

#include <algorithm>

#include "platform/tick_counter.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kMaxDelayMs = 2000;

}  // namespace

VideoReceiver::VideoReceiver(int32_t traceId, VideoTiming& timing, bool master)
    : _trace(kTraceVideoCoding, traceId),
      _master(master),
      _timing(timing),
      _buffer(traceId, master) {}

void VideoReceiver::Reset() {
  if (_buffer.Running()) {
    _buffer.Flush();
  } else {
    _buffer.Start();
  }
  _renderWait->Reset();
  if (_master) {
    _state = ReceiverActive;
  } else {
    SetNackMode(NackNone);
  }
}

void VideoReceiver::SetNackMode(NackMode mode) {
  _buffer.SetNackMode(mode);
  if (!_master) _state = ReceiverPassive;
}

int32_t VideoReceiver::InsertPacket(const VideoPacket& packet) {
  if (const int32_t result = _buffer.Admit(packet); result != kVideoOk)
    return result == kVideoOldPacket ? kVideoOk : result;
  const int64_t nowMs = TickCounter::NowMs();
  if (_master)
    _trace.Debug("Packet seqNo %u of frame %u at %u", packet.sequenceNumber, packet.timestamp,
                 WrapTo<uint32_t>(nowMs));

  const auto renderTimeMs = _timing.RenderTimeMs(packet.timestamp, nowMs);
  if (!renderTimeMs || !TimingIsPlausible(*renderTimeMs, nowMs)) {
    _buffer.Flush();
    _timing.Reset();
    return kVideoOk;
  }
  if (Failed(_buffer.InsertPacket(packet, *renderTimeMs))) {
    _trace.Error("Error inserting packet seqNo=%u, timeStamp=%u", packet.sequenceNumber,
                 packet.timestamp);
    return kVideoJitterBufferError;
  }
  return kVideoOk;
}

bool VideoReceiver::TimingIsPlausible(int64_t renderTimeMs, int64_t nowMs) const {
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
  const int64_t deadlineMs = TickCounter::NowMs() + maxWaitMs;
  const auto next = _buffer.NextTimestamp(maxWaitMs);
  if (!next) return nullptr;
  _timing.SetRequiredDelay(_buffer.EstimatedJitterMs());
  _timing.UpdateCurrentDelay(next->timestamp);

  const auto remainingMs = SaturateTo<uint32_t>(deadlineMs - TickCounter::NowMs());
  FrameBuffer* frame = renderTiming ? FrameWhenComplete(remainingMs, next->renderTimeMs, dual)
                                    : FrameWhenDue(remainingMs, next->renderTimeMs, dual);
  if (!frame) return nullptr;
  // A retransmission says nothing about when frames usually arrive.
  if (!frame->retransmitted)
    _timing.IncomingTimestamp(frame->timeStamp, frame->LatestPacketTimeMs());
  if (dual) dual->UpdateState(*frame);
  return frame;
}

FrameBuffer* VideoReceiver::FrameWhenComplete(uint32_t maxWaitMs, int64_t renderTimeMs,
                                              VideoReceiver* dual) {
  const uint32_t waitMs = _timing.MaxWaitingTime(renderTimeMs, TickCounter::NowMs());
  if (FrameBuffer* frame = _buffer.CompleteFrameForDecoding(std::min(waitMs, maxWaitMs)))
    return frame;
  return _timing.MaxWaitingTime(renderTimeMs, TickCounter::NowMs()) > 0 ? nullptr
                                                                        : OverdueFrame(dual);
}

FrameBuffer* VideoReceiver::FrameWhenDue(uint32_t maxWaitMs, int64_t renderTimeMs,
                                         VideoReceiver* dual) {
  const uint32_t waitMs = _timing.MaxWaitingTime(renderTimeMs, TickCounter::NowMs());
  if (maxWaitMs < waitMs) return nullptr;
  _renderWait->Wait(waitMs);
  FrameBuffer* frame = _buffer.CompleteFrameForDecoding(0);
  return frame ? frame : OverdueFrame(dual);
}

FrameBuffer* VideoReceiver::OverdueFrame(VideoReceiver* dual) {
  if (dual && dual->State() == ReceiverPassive && dual->GetNackMode() == NackInfinite &&
      !_buffer.CompleteSequenceWithNextFrame()) {
    dual->CopyJitterBufferFrom(*this);
  }
  return _buffer.FrameForDecoding();
}

void VideoReceiver::UpdateState(const EncodedFrame& primaryFrame) {
  if (GetNackMode() == NackNone) return;
  const bool freshStart =
      primaryFrame.completeFrame && primaryFrame.frameType == VideoFrameType::kKey;
  if (!freshStart && (!primaryFrame.completeFrame || primaryFrame.missingFrame)) {
    _state = ReceiverActive;
  } else if (freshStart || _state == ReceiverWaitingForPrimary) {
    _state = ReceiverPassive;
  }
}

bool VideoReceiver::DualDecoderCaughtUp(const EncodedFrame& dualFrame, VideoReceiver& dual) const {
  if (_buffer.LastDecodedTimestamp() != dualFrame.timeStamp) return false;
  dual._state = ReceiverWaitingForPrimary;
  return true;
}

}  // namespace kavrel::video
