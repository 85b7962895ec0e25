// One frame while the jitter buffer assembles it.
#pragma once

#include <cstdint>

#include "video_coding/receive/encoded_frame.h"
#include "video_coding/receive/session_info.h"
#include "video_coding/receive/video_packet.h"

namespace kavrel::video {

enum class FrameBufferState {
  kFree,
  kEmpty,  ///< taken for a timestamp, without media so far
  kIncomplete,
  kComplete,
  kDecoding,
  kDecodable,  ///< incomplete, but no retransmission will be waited for
};

enum class InsertResult {
  kStaleFrame = -4,
  kWrongTimestamp = -2,
  kNoRoom = -1,
  kIncomplete = 1,
  kFirstPacket = 2,
  kComplete = 3,
  kDuplicate = 5,
};

constexpr bool Failed(InsertResult result) { return result < InsertResult::kIncomplete; }

/// The jitter buffer's lock guards a frame, except while it is being decoded: then only the
/// decoding thread touches it, until it is released.
class FrameBuffer : public EncodedFrame {
 public:
  /// `renderTime` counts for the first packet with bytes. A frame that has become complete stays in
  /// its state, for the jitter buffer to judge.
  InsertResult InsertPacket(const VideoPacket& packet, int64_t nowMs, int64_t renderTime);
  /// kFree resets the frame and kDecoding prepares it for the decoder.
  void SetState(FrameBufferState state);
  FrameBufferState State() const { return _state; }
  void MakeDecodable() { _session.MakeDecodable(buffer); }

  SessionInfo& Session() { return _session; }
  const SessionInfo& Session() const { return _session; }
  int64_t LatestPacketTimeMs() const { return _latestPacketTimeMs; }

  bool retransmitted = false;  ///< one of its packets came after it was asked for again
  bool counted = false;        ///< in the incoming frame rate

 private:
  bool MakeRoom(size_t payloadBytes);

  FrameBufferState _state = FrameBufferState::kFree;
  SessionInfo _session;
  int64_t _latestPacketTimeMs = -1;
};

}  // namespace kavrel::video
