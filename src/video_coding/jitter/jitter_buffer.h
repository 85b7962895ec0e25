// Assembles video packets into frames and hands them to the decoder in order: complete if they come
// in time, or else as they are. It also knows which packets to ask for again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/trace.h"
#include "video_coding/jitter/arrival_jitter.h"
#include "video_coding/jitter/frame_list.h"
#include "video_coding/jitter/receive_counters.h"

namespace kavrel::video {

enum class NackMode {
  kInfinite,  ///< wait for every lost packet
  kHybrid,    ///< only while the round trip is short; FEC does the rest
  kNone,
};

inline constexpr size_t kMaxNackListLength = 450;

struct NackRequest {
  std::vector<uint16_t> sequenceNumbers;
  bool keyFrameWanted = false;  ///< retransmissions cannot help
};

struct NextFrame {
  uint32_t timestamp;
  int64_t renderTimeMs;
};

/// One lock guards everything. Packets come on the network thread, frames are taken and released on
/// the decoding thread, and the process thread reads rates and NACK lists.
class JitterBuffer {
 public:
  /// Only a `master` traces every frame.
  JitterBuffer(int32_t traceId, bool master)
      : _trace(kTraceVideoCoding, traceId), _master(master), _jitter(traceId) {}

  /// Makes several calls one step. None of them may wait.
  [[nodiscard]] ScopedLock Hold() const { return ScopedLock(*_lock); }

  void Start();
  /// Empties the buffer and ends any wait.
  void Stop();
  bool Running() const;
  /// Empties the buffer and starts a new stream. A frame that is being decoded stays valid.
  void Flush();
  /// Takes over everything but the NACK mode.
  void CopyFrom(const JitterBuffer& other);

  void SetNackMode(NackMode mode);
  NackMode GetNackMode() const;
  void SetRtt(uint32_t rttMs);

  /// The frame that a packet belongs in, valid while the caller holds the buffer. kVideoOldPacket
  /// if decoding has passed it.
  [[nodiscard]] int32_t GetFrame(const VideoPacket& packet, FrameBuffer*& frame);
  /// A failure discards the whole frame.
  [[nodiscard]] InsertResult InsertPacket(FrameBuffer& frame, const VideoPacket& packet);

  /// The oldest frame, complete or not; waits for a packet if there is none.
  std::optional<NextFrame> NextTimestamp(uint32_t maxWaitMs);
  /// The oldest frame, if it is or becomes complete and nothing is missing before it.
  FrameBuffer* CompleteFrameForDecoding(uint32_t maxWaitMs);
  /// The best there is when time is up. While retransmissions are awaited, only a key frame may
  /// jump the queue.
  FrameBuffer* FrameForDecoding();
  /// Every frame that was taken comes back through here.
  void ReleaseFrame(FrameBuffer& frame);
  bool HasFrameOut() const;
  /// False if FrameForDecoding would give a damaged frame, or one that follows a loss.
  bool CompleteSequenceWithNextFrame();
  std::optional<uint32_t> LastDecodedTimestamp() const;

  NackRequest NackList();
  uint32_t EstimatedJitterMs();
  ReceiveRates IncomingRates();
  FrameCount FrameCounts() const;

 private:
  /// Where decoding stands.
  struct Progress {
    std::optional<uint16_t> sequenceNumber;
    std::optional<uint32_t> timestamp;
    uint32_t oldPacketsInRow = 0;
    uint32_t oldFramesInRow = 0;
  };

  // The rest is called with the lock held.
  bool WaitsForNack() const;
  bool IsOld(uint32_t timestamp) const;
  bool FollowsLastDecoded(const FrameBuffer& frame) const;
  void RestartStream();
  void TraceState(const char* change) const;

  [[nodiscard]] FrameBuffer* AcquireFrame();
  bool RecycleUntilKeyFrame();
  void SkipLateEmptyPacket(const FrameBuffer& frame, const VideoPacket& packet);
  void UpdateFrameState(FrameBuffer& frame);
  void DropOldFrame(FrameBuffer& frame);

  void CleanUp();
  void CleanUpOldFrames();
  void CleanUpEmptyFrames();
  FrameBuffer* OldestCompleteContinuousFrame();
  bool CheckForCompleteFrame(FrameBuffer& oldest);
  FrameBuffer* OldestEndedFrame() const;
  FrameBuffer* TakeAwaitedFrame(FrameBuffer* frame);
  FrameBuffer* HandOut(FrameBuffer& frame);

  std::optional<uint16_t> HighestSequenceNumber() const;
  NackRequest RestartFromKeyFrame(uint16_t low, uint16_t high);
  void StrikeReceivedPackets(std::span<int32_t> list);

  Tracer _trace;
  const bool _master;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  const std::unique_ptr<EventWrapper> _frameEvent = EventWrapper::Create();
  const std::unique_ptr<EventWrapper> _packetEvent = EventWrapper::Create();
  bool _running = false;
  FrameList _frames;
  Progress _decoded;
  uint32_t _dropCount = 0;
  ReceiveCounters _counters;
  ArrivalJitter _jitter;
  NackMode _nackMode = NackMode::kNone;
  uint32_t _rttMs = 0;
  std::vector<uint16_t> _requested;  ///< the last NACK list
};

}  // namespace kavrel::video
