// Takes the decoder's pictures to the application with their render times, and times the decoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "video_coding/codec_interface.h"
#include "video_coding/receive/timestamp_map.h"
#include "video_coding/receive/video_timing.h"
#include "video_coding/video_coding_callbacks.h"

namespace kavrel::video {

/// Has a lock of its own, as an external decoder might answer from another thread.
class DecodedFrameCallback final : public DecodeCompleteCallback {
 public:
  explicit DecodedFrameCallback(VideoTiming& timing) : _timing(timing) {}

  void SetUserCallback(VideoReceiveCallback* callback);
  /// Announces a frame that is about to be decoded.
  void MapTimestamp(uint32_t timestamp, const FrameInformation& information);
  /// Withdraws one that failed.
  void PopTimestamp(uint32_t timestamp);
  /// For a decoder that starts afresh, and so gives no picture for the frames it had. Left in,
  /// one with a later timestamp would hold back every picture of a stream that starts lower.
  void ForgetTimestamps();
  uint64_t LastReceivedPictureId() const { return _lastPictureId; }

  /// kVideoError for a picture whose frame was not announced.
  [[nodiscard]] int32_t Decoded(RawVideoImage& image) override;
  [[nodiscard]] int32_t ReceivedDecodedReferenceFrame(uint64_t pictureId) override;
  [[nodiscard]] int32_t ReceivedDecodedFrame(uint64_t pictureId) override;

 private:
  VideoTiming& _timing;
  std::atomic<uint64_t> _lastPictureId = 0;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  VideoReceiveCallback* _user = nullptr;
  TimestampMap _pending;
  VideoFrame _picture;
};

}  // namespace kavrel::video
