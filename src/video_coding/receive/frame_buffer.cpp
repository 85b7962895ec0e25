#include "video_coding/receive/frame_buffer.h"

#include <algorithm>

namespace kavrel::video {
namespace {

constexpr uint64_t kGrowthStepBytes = 30000;
constexpr uint64_t kMaxFrameBytes = 4000000;

}  // namespace

InsertResult FrameBuffer::InsertPacket(const VideoPacket& packet, int64_t nowMs,
                                       int64_t renderTime) {
  if (_state == FrameBufferState::kDecoding) return InsertResult::kIncomplete;
  if (_state == FrameBufferState::kFree) return InsertResult::kStaleFrame;
  if (timeStamp != 0 && timeStamp != packet.timestamp) return InsertResult::kWrongTimestamp;
  if (!MakeRoom(packet.payload.size())) return InsertResult::kNoRoom;

  if (buffer.Empty()) renderTimeMs = renderTime;
  if (!packet.payload.empty()) payloadType = packet.payloadType;
  if (packet.video.width > 0 && packet.video.height > 0) {
    encodedWidth = packet.video.width;
    encodedHeight = packet.video.height;
  }
  if (_state == FrameBufferState::kEmpty) {
    timeStamp = packet.timestamp;
    codec = packet.codec;
    if (packet.IsMedia()) _state = FrameBufferState::kIncomplete;
  }
  if (packet.IsMedia()) SetCodecHeader(packet.video);

  const SessionInfo::Insertion insertion = _session.InsertPacket(packet, buffer);
  if (insertion == SessionInfo::Insertion::kNoRoom) return InsertResult::kNoRoom;
  if (insertion == SessionInfo::Insertion::kDuplicate) return InsertResult::kDuplicate;
  _latestPacketTimeMs = nowMs;
  if (_session.IsComplete()) return InsertResult::kComplete;
  if (_state == FrameBufferState::kComplete) _state = FrameBufferState::kIncomplete;
  return InsertResult::kIncomplete;
}

bool FrameBuffer::MakeRoom(size_t payloadBytes) {
  const uint64_t needed = uint64_t{buffer.Length()} + payloadBytes;
  if (needed <= buffer.Size()) return true;
  const uint64_t steps = (needed + kGrowthStepBytes - 1) / kGrowthStepBytes;
  return needed <= kMaxFrameBytes &&
         buffer.Reserve(std::min(buffer.Size() + steps * kGrowthStepBytes, kMaxFrameBytes));
}

void FrameBuffer::SetState(FrameBufferState state) {
  if (state == _state ||
      (state == FrameBufferState::kDecodable && _state == FrameBufferState::kComplete))
    return;
  if (state == FrameBufferState::kFree) {
    Reset();
    _session.Reset();
    retransmitted = false;
    counted = false;
    _latestPacketTimeMs = -1;
  } else if (state == FrameBufferState::kDecoding) {
    _session.PrepareForDecode(buffer, codec);
    frameType = ToVideoFrameType(_session.Type());
    completeFrame = _session.IsComplete();
  }
  _state = state;
}

}  // namespace kavrel::video
