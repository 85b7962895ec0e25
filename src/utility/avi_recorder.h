// The recorder of AVI files, which queues audio and pictures and interleaves them on its own
// thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "utility/file_recorder_impl.h"
#include "utility/frame_pacing.h"
#include "utility/video_coder.h"
#include "utility/video_frames_queue.h"

namespace kavrel {

/// The audio and video threads only queue; `_queueLock` guards both queues and is never held while
/// encoding or writing. All else belongs to the recorder thread from the start until that has
/// ended, and then to the caller that stopped it, which writes what was left. The callback may come
/// on that thread and may stop the recording, but not start the next one.
class AviRecorder final : public FileRecorderImpl {
 public:
  explicit AviRecorder(uint32_t instanceId);
  ~AviRecorder() override;

  [[nodiscard]] int32_t StartRecordingVideoFile(const char* fileName,
                                                const CodecInst& audioCodecInst,
                                                const VideoCodec& videoCodecInst,
                                                int32_t packingFormat, bool videoOnly) override;
  [[nodiscard]] int32_t RecordVideoToFile(const VideoFrame& videoFrame) override;
  [[nodiscard]] int32_t StopRecording() override;

 private:
  struct AudioRecord {
    std::array<uint8_t, kMaxPacketBytes> bytes;
    uint32_t length;
    uint32_t durationMs;
    int64_t playoutTimeMs;  ///< of its first sample
    uint32_t written;       ///< bytes of it in the file, or left out, so far
  };

  /// The next 10 ms of a record, which the file takes when their own time has come. The pacing
  /// measures the sound in the 10 ms of each call, and the sound of an AVI file (L16, PCMU or PCMA)
  /// takes bytes in proportion to time, so a longer packet goes in as parts.
  struct AudioPart {
    static constexpr uint32_t kMs = 10;

    uint32_t bytes;
    uint32_t durationMs;
    int64_t playoutTimeMs;
  };
  static AudioPart NextPart(const AudioRecord& record);

  /// A ring of records, so that queuing allocates nothing on the audio thread.
  class AudioQueue {
   public:
    void Reset() { _first = _count = 0; }
    /// The record to fill; null when the queue is full.
    [[nodiscard]] AudioRecord* Push() {
      return _count < _records.size() ? &_records[(_first + _count++) % _records.size()] : nullptr;
    }
    AudioRecord* Front() { return _count > 0 ? &_records[_first] : nullptr; }
    void Pop() {
      _first = (_first + 1) % _records.size();
      --_count;
    }

   private:
    static constexpr size_t kCapacity = 101;

    std::vector<AudioRecord> _records = std::vector<AudioRecord>(kCapacity);
    size_t _first = 0;
    size_t _count = 0;
  };

  struct Progress {
    uint64_t frames = 0;
    uint64_t audioMs = 0;
    uint64_t videoMs = 0;
  };

  [[nodiscard]] int32_t WriteEncodedAudioData(std::span<const uint8_t> packet, uint32_t durationMs,
                                              int64_t playoutMs) override;
  [[nodiscard]] int32_t SetUpVideoEncoder(const VideoCodec& codec);
  [[nodiscard]] int32_t StartThread();
  /// Ends the thread, then writes what it had not come to yet.
  void StopThread();
  /// As the thread would if time ran on until every queued packet and picture were due, with a
  /// pass just as each 10 ms of sound has been played out.
  void WriteQueued();
  /// Ends the file because a queue is full. The thread notices and ends by itself.
  [[nodiscard]] int32_t GiveUp();

  bool Process();
  [[nodiscard]] int32_t WriteOnTimer(VideoFrame& frame);
  /// Writes the audio that begins before `startBeforeMs` and ends by `endByMs`, then `frame` until
  /// the video is as long. With `atLeastOnce` the picture goes into the file even if it is already.
  [[nodiscard]] int32_t WriteBehindAudio(VideoFrame& frame, int64_t startBeforeMs,
                                         int64_t endByMs = INT64_MAX, bool atLeastOnce = false);
  [[nodiscard]] int32_t ProcessAudio(int64_t firstFrameTimeMs, int64_t startBeforeMs,
                                     int64_t endByMs);
  void FrameWritten();
  [[nodiscard]] int32_t EncodeAndWriteVideoToFile(VideoFrame& frame);

  const Tracer _videoTrace;
  VideoCoder _videoEncoder;
  VideoCodec _videoCodec;
  StoredVideoFrame _encodedFrame;
  FramePacing _pacing;
  Progress _written;
  std::atomic<bool> _videoOnly = false;

  const std::unique_ptr<CriticalSection> _queueLock = CriticalSection::Create();
  AudioQueue _audioQueue;
  VideoFramesQueue _videoQueue;

  const std::unique_ptr<EventWrapper> _wakeUp = EventWrapper::Create();
  std::atomic<bool> _stopping = false;
  std::unique_ptr<ThreadWrapper> _thread;
};

}  // namespace kavrel
