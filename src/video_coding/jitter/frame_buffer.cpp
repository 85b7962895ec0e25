#include "video_coding/jitter/frame_buffer.h"

namespace kavrel::video {
namespace {

constexpr uint64_t kGrowthStepBytes = 30000;
constexpr uint64_t kMaxFrameBytes = 4000000;

}  // namespace

InsertResult FrameBuffer::InsertPacket(const VideoPacket& packet, int64_t nowMs) {
  if (_state == FrameBufferState::kDecoding) return InsertResult::kIncomplete;
  if (_state == FrameBufferState::kFree) return InsertResult::kStaleFrame;
  if (timeStamp != 0 && timeStamp != packet.timestamp) return InsertResult::kWrongTimestamp;
  if (!MakeRoom(packet.StoredSize())) return InsertResult::kNoRoom;

  if (!packet.payload.empty()) payloadType = packet.payloadType;
  if (_state == FrameBufferState::kEmpty) {
    timeStamp = packet.timestamp;
    codec = packet.codec;
    if (packet.HasMedia()) _state = FrameBufferState::kIncomplete;
  }
  SetCodecHeader(packet.video);

  const SessionInfo::Insertion insertion = _session.InsertPacket(packet, buffer);
  if (insertion == SessionInfo::Insertion::kNoRoom) return InsertResult::kNoRoom;
  if (insertion == SessionInfo::Insertion::kDuplicate) return InsertResult::kDuplicate;
  _latestPacketTimeMs = nowMs;

  if (_session.IsComplete()) return InsertResult::kComplete;
  if (_state == FrameBufferState::kComplete) _state = FrameBufferState::kIncomplete;
  return InsertResult::kIncomplete;
}

bool FrameBuffer::MakeRoom(size_t bytes) {
  if (uint64_t{buffer.Size()} + bytes > kMaxFrameBytes) return false;
  const uint64_t needed = uint64_t{buffer.Length()} + bytes;
  if (needed < buffer.Size()) return true;
  const uint64_t steps = (needed + kGrowthStepBytes - 1) / kGrowthStepBytes;
  const uint64_t size = buffer.Size() + steps * kGrowthStepBytes;
  return size <= kMaxFrameBytes && buffer.Reserve(size);
}

void FrameBuffer::SetState(FrameBufferState state) {
  if (state == _state) return;
  if (state == FrameBufferState::kDecodable && _state == FrameBufferState::kComplete) return;
  if (state == FrameBufferState::kFree) Clear();
  if (state == FrameBufferState::kDecoding) {
    _session.PrepareForDecode(buffer, codec);
    frameType = ToVideoFrameType(_session.Type());
    completeFrame = _session.IsComplete();
  }
  _state = state;
}

void FrameBuffer::Clear() {
  Reset();
  _session.Reset();
  _latestPacketTimeMs = -1;
  _retransmitted = false;
  _counted = false;
}

}  // namespace kavrel::video
