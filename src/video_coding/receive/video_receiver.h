// Puts packets into a jitter buffer with their render times, and picks the next frame to decode,
// waiting for it to be complete as long as the timing allows.
//
// A module has two. The primary always receives. The dual one sleeps until the primary has to
// decode a damaged frame; then it takes over a copy of the buffer and waits for the retransmissions
// that the primary cannot wait for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/event.h"
#include "platform/trace.h"
#include "video_coding/jitter/jitter_buffer.h"
#include "video_coding/receive/video_timing.h"

namespace kavrel::video {

enum class ReceiverState {
  kActive,
  kPassive,
  kWaitingForPrimary,  ///< has caught up, and stays ready until the primary has an intact frame
};

/// Any thread may call.
class VideoReceiver {
 public:
  VideoReceiver(VideoTiming& timing, int32_t traceId, bool master)
      : _trace(kTraceVideoCoding, traceId),
        _master(master),
        _timing(timing),
        _buffer(traceId, master) {}

  /// Starts empty. A dual receiver also stops asking for packets.
  void Reset();
  /// Also makes a dual receiver passive.
  void SetNackMode(NackMode mode);
  NackMode GetNackMode() const { return _buffer.GetNackMode(); }
  ReceiverState State() const { return _state; }
  void SetRtt(uint32_t rttMs) { _buffer.SetRtt(rttMs); }

  [[nodiscard]] int32_t InsertPacket(const VideoPacket& packet);
  /// Null if nothing is ready within `maxWaitMs`. With `renderTiming` a complete frame comes at
  /// once, as something behind the decoder holds the picture back; without, when it is due.
  FrameBuffer* FrameForDecoding(uint16_t maxWaitMs, bool renderTiming, VideoReceiver* dual);
  void ReleaseFrame(FrameBuffer& frame) { _buffer.ReleaseFrame(frame); }
  /// Tells a dual receiver what the primary is about to decode. Returns whether that wakes it.
  bool UpdateState(const EncodedFrame& primaryFrame);
  /// Whether `dualFrame` is the last frame that this receiver's decoder has had. If so, `dual`
  /// begins to wait for the primary.
  bool DualDecoderCaughtUp(const EncodedFrame& dualFrame, VideoReceiver& dual) const;

  NackRequest NackList() { return _buffer.NackList(); }
  ReceiveRates ReceiveStatistics() { return _buffer.IncomingRates(); }
  FrameCount FrameCounts() const { return _buffer.FrameCounts(); }

 private:
  bool IsPlausible(int64_t renderTimeMs, int64_t nowMs) const;
  uint32_t TimeLeft(int64_t renderTimeMs) const;
  FrameBuffer* EarliestFrame(uint32_t maxWaitMs, int64_t renderTimeMs, VideoReceiver* dual);
  FrameBuffer* FrameWhenDue(uint32_t maxWaitMs, int64_t renderTimeMs, VideoReceiver* dual);
  FrameBuffer* OverdueFrame(VideoReceiver* dual);
  void CopyJitterBufferFrom(const VideoReceiver& other) { _buffer.CopyFrom(other._buffer); }

  Tracer _trace;
  const bool _master;
  VideoTiming& _timing;
  JitterBuffer _buffer;
  const std::unique_ptr<EventWrapper> _renderWait = EventWrapper::Create();
  std::atomic<ReceiverState> _state = ReceiverState::kPassive;
};

}  // namespace kavrel::video
