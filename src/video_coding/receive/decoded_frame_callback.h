// Takes the decoder's pictures to the application with their render times, and times the decoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "video_coding/codec_interface.h"
#include "video_coding/receive/timestamp_map.h"
#include "video_coding/receive/video_timing.h"
#include "video_coding/video_coding_callbacks.h"

namespace kavrel::video {

/// Has a lock of its own for the frames it waits for, as an external decoder might answer from
/// another thread. The application's callback sits in a slot, whose lock also guards the picture
/// handed to it; the slot's lock comes after the map's.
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
  TimestampMap _pending;  ///< Guarded by `_lock`.
  CallbackSlot<VideoReceiveCallback> _user;
  VideoFrame _picture;  ///< Guarded by the slot `_user`.
};

}  // namespace kavrel::video
