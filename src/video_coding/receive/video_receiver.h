// Joins a jitter buffer to a timing: gives packets their render times, and picks the next frame to
// decode, waiting for it as long as the timing allows.
//
// A module has two. The primary never stops. The dual receiver wakes when the primary is about to
// decode past a loss: it starts from a copy of the primary's buffer, waits for the retransmissions
// and feeds a second decoder until that has caught up.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "video_coding/receive/jitter_buffer.h"
#include "video_coding/receive/video_timing.h"

namespace kavrel::video {

enum ReceiverState {
  ReceiverActive = 0,
  ReceiverPassive = 1,
  ReceiverWaitingForPrimary =
      2,  ///< caught up; passive again at the primary's next undamaged frame
};

/// The network thread inserts packets, one thread takes frames, and any thread may do the rest.
class VideoReceiver {
 public:
  VideoReceiver(int32_t traceId, VideoTiming& timing, bool master);
  ~VideoReceiver() { _buffer.Stop(); }

  void Reset();
  int32_t InsertPacket(const VideoPacket& packet);

  /// With `renderTiming` the decoder takes a complete frame at once; without, when it is due. The
  /// caller releases the frame. A `dual` receiver is woken and put to sleep as the frames require.
  FrameBuffer* FrameForDecoding(uint16_t maxWaitMs, bool renderTiming, VideoReceiver* dual);
  void ReleaseFrame(FrameBuffer& frame) { _buffer.ReleaseFrame(frame); }
  /// Whether `dualFrame` is the last that this receiver handed out. If so, `dual` starts to wait.
  bool DualDecoderCaughtUp(const EncodedFrame& dualFrame, VideoReceiver& dual) const;

  NackRequest NackList() { return _buffer.NackList(); }
  void SetNackMode(NackMode mode);
  NackMode GetNackMode() const { return _buffer.GetNackMode(); }
  void SetRtt(uint32_t rttMs) { _buffer.SetRtt(rttMs); }
  ReceiverState State() const { return _state; }
  ReceiveRates ReceiveStatistics() { return _buffer.IncomingRates(); }
  FrameCount FrameCounts() const { return _buffer.FrameCounts(); }

 private:
  bool TimingIsPlausible(int64_t renderTimeMs, int64_t nowMs) const;
  FrameBuffer* FrameWhenComplete(uint32_t maxWaitMs, int64_t renderTimeMs, VideoReceiver* dual);
  FrameBuffer* FrameWhenDue(uint32_t maxWaitMs, int64_t renderTimeMs, VideoReceiver* dual);
  FrameBuffer* OverdueFrame(VideoReceiver* dual);
  void CopyJitterBufferFrom(const VideoReceiver& primary) { _buffer.CopyFrom(primary._buffer); }
  void UpdateState(const EncodedFrame& primaryFrame);

  const Tracer _trace;
  const bool _master;
  VideoTiming& _timing;
  JitterBuffer _buffer;
  const std::unique_ptr<EventWrapper> _renderWait = EventWrapper::Create();
  std::atomic<ReceiverState> _state = ReceiverPassive;
};

}  // namespace kavrel::video
