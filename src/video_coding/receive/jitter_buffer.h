// Collects video packets into frames and hands them out in order: a complete frame that continues
// the stream as soon as there is one, any other when its time is up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/trace.h"
#include "video_coding/receive/frame_list.h"
#include "video_coding/receive/incoming_rate_meter.h"
#include "video_coding/receive/inter_frame_delay.h"
#include "video_coding/receive/jitter_estimator.h"

namespace kavrel::video {

enum NackMode {
  NackInfinite = 0,  ///< wait for every retransmission
  NackHybrid = 1,    ///< wait only while the round trip is short
  NackNone = 2,
};

struct NackRequest {
  std::vector<uint16_t> sequenceNumbers;
  bool keyFrameWanted = false;  ///< instead: too much is missing
};

/// The network thread inserts, the decoding thread takes and releases frames, and the process
/// thread reads lists and rates. `_lock` guards everything and is given up during waits.
class JitterBuffer {
 public:
  static constexpr size_t kMaxNackListSize = 450;

  struct FrameTimes {
    uint32_t timestamp;
    int64_t renderTimeMs;
  };

  /// Only a `master` traces every frame.
  JitterBuffer(int32_t traceId, bool master);

  void Start();
  /// Empties the buffer and ends all waits.
  void Stop();
  bool Running() const;
  /// Forgets the frames and the place in the stream. A frame being decoded stays valid until
  /// released.
  void Flush();
  /// Continues from where `other` stands, in this buffer's own NACK mode.
  void CopyFrom(const JitterBuffer& other);

  /// kVideoOk for a packet worth inserting; else kVideoUninitialized or kVideoOldPacket.
  int32_t Admit(const VideoPacket& packet);
  /// A failure costs the packet's whole frame.
  InsertResult InsertPacket(const VideoPacket& packet, int64_t renderTimeMs);

  /// Those of the oldest frame, waiting for a packet if there is none.
  std::optional<FrameTimes> NextTimestamp(uint32_t maxWaitMs);
  /// The oldest frame, if it is complete and continues the stream within the time.
  FrameBuffer* CompleteFrameForDecoding(uint32_t maxWaitMs);
  /// The oldest frame as it is. While retransmissions are awaited, only a key frame may skip a gap.
  FrameBuffer* FrameForDecoding();
  /// False when FrameForDecoding would hand out a damaged frame or skip one.
  bool CompleteSequenceWithNextFrame();
  void ReleaseFrame(FrameBuffer& frame);

  NackRequest NackList();
  void SetNackMode(NackMode mode);
  NackMode GetNackMode() const;
  void SetRtt(uint32_t rttMs);

  std::optional<uint32_t> LastDecodedTimestamp() const;
  uint32_t EstimatedJitterMs();
  ReceiveRates IncomingRates();
  /// Complete frames. Each of the four frame types is counted modulo 256.
  FrameCount FrameCounts() const;

 private:
  struct JitterSample {
    uint32_t timestamp = 0;
    uint32_t bytes = 0;
    int64_t latestPacketTimeMs = 0;
  };

  /// What a flush forgets.
  struct Stream {
    std::optional<uint16_t> lastDecodedSequenceNumber;
    std::optional<uint32_t> lastDecodedTimestamp;
    uint32_t consecutiveOldFrames = 0;
    uint32_t consecutiveOldPackets = 0;
    InterFrameDelay interFrameDelay;
    /// A frame that was handed out incomplete: its late packets still tell about the jitter.
    std::optional<JitterSample> awaitingCompletion;
    std::vector<uint16_t> reportedNacks;
    bool missingMarkerBits = false;
  };

  struct Statistics {
    IncomingRateMeter rates;
    std::array<uint8_t, 4> completeFrames{};  // by VideoFrameType
    uint32_t droppedFrames = 0;
  };

  // All of these need the lock held.
  bool WaitsForNack() const;
  bool IsOld(uint32_t timestamp) const;
  bool FollowsLastDecoded(const FrameBuffer& frame) const;

  FrameBuffer* GetFrame(const VideoPacket& packet);
  FrameBuffer* TakeFreeFrame();
  void TrackLatePacket(const VideoPacket& packet, int64_t nowMs);
  void UpdateFrameState(FrameBuffer& frame);
  bool RecycleUntilKeyFrame();

  void CleanUp();
  void CleanUpOldFrames();
  void CleanUpEmptyFrames();
  FrameBuffer* OldestCompleteContinuousFrame();
  bool CheckForCompleteFrame(FrameBuffer& oldest);
  FrameBuffer* OldestFinishedFrame() const;
  void AccountForJitter(const FrameBuffer& frame);
  FrameBuffer* HandOut(FrameBuffer& frame);

  void UpdateWaitingSample();
  void SampleJitter(const FrameBuffer& frame);
  void SampleJitter(const JitterSample& sample, bool incomplete);

  std::optional<uint16_t> HighestSequenceNumber() const;
  NackRequest RestartAtKeyFrame(uint16_t low, uint16_t high);
  void StrikeReceivedPackets(std::span<int32_t> list);

  const Tracer _trace;
  const bool _master;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  const std::unique_ptr<EventWrapper> _frameEvent = EventWrapper::Create();
  const std::unique_ptr<EventWrapper> _packetEvent = EventWrapper::Create();
  bool _running = false;
  NackMode _nackMode = NackNone;
  uint32_t _rttMs = 0;
  FrameList _frames;
  Stream _stream;
  Statistics _statistics;
  JitterEstimator _estimator;
};

}  // namespace kavrel::video
