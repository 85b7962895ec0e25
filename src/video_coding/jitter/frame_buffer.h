// One frame of the jitter buffer, from its first packet to the end of its decoding.
#pragma once

#include <cstdint>
#include <utility>

#include "video_coding/jitter/session_info.h"
#include "video_coding/receive/encoded_frame.h"

namespace kavrel::video {

enum class FrameBufferState {
  kFree,
  kEmpty,  ///< taken for a timestamp, but without media so far
  kIncomplete,
  kComplete,
  kDecoding,   ///< with the decoding thread, which alone may touch it
  kDecodable,  ///< incomplete, but no retransmission is awaited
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

constexpr bool Failed(InsertResult result) { return result <= InsertResult::kNoRoom; }

class FrameBuffer : public EncodedFrame {
 public:
  [[nodiscard]] InsertResult InsertPacket(const VideoPacket& packet, int64_t nowMs);

  /// kFree clears the frame, kDecoding finishes its bytes and flags for the decoder, and
  /// kDecodable does not replace kComplete.
  void SetState(FrameBufferState state);
  FrameBufferState State() const { return _state; }

  const SessionInfo& Session() const { return _session; }
  bool ForceLastPacket() { return _session.ForceLastPacket(); }
  void MakeDecodable() { _session.MakeDecodable(buffer); }

  /// -1 before the first packet.
  int64_t LatestPacketTimeMs() const { return _latestPacketTimeMs; }
  /// Whether one of its packets came after being asked for again.
  bool Retransmitted() const { return _retransmitted; }
  void MarkRetransmitted() { _retransmitted = true; }
  /// True only the first time, so that a frame counts once towards the frame rate.
  bool MarkCounted() { return !std::exchange(_counted, true); }

 private:
  [[nodiscard]] bool MakeRoom(size_t bytes);
  void Clear();

  FrameBufferState _state = FrameBufferState::kFree;
  SessionInfo _session;
  int64_t _latestPacketTimeMs = -1;
  bool _retransmitted = false;
  bool _counted = false;
};

}  // namespace kavrel::video
