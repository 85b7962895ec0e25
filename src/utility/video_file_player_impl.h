// The player of AVI files, which also delivers their pictures.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "utility/file_player_impl.h"
#include "utility/frame_pacing.h"
#include "utility/video_coder.h"

namespace kavrel {

/// `_lock` guards the video side, so that one thread can stop a file while another asks for
/// pictures.
class VideoFilePlayerImpl final : public FilePlayerImpl {
 public:
  explicit VideoFilePlayerImpl(uint32_t instanceId);

  [[nodiscard]] int32_t StartPlayingVideoFile(const char* fileName, bool loop,
                                              bool videoOnly) override;
  [[nodiscard]] int32_t StopPlayingFile() override;
  int32_t TimeUntilNextVideoFrame() override;
  [[nodiscard]] int32_t VideoCodecInst(VideoCodec& videoCodecInst) const override;
  [[nodiscard]] int32_t GetVideoFromFile(VideoFrame& videoFrame, uint32_t outWidth,
                                         uint32_t outHeight) override;
  [[nodiscard]] int32_t GetVideoFromFile(VideoFrame& videoFrame) override;

 private:
  struct Schedule {
    FramePacing pacing;
    bool videoOnly = false;
    uint64_t framesRead = 0;
    int64_t firstFrameTimeMs = 0;
    int64_t nextFrameMs = 0;  // after the first
  };

  [[nodiscard]] int32_t SetUpVideoDecoder();
  [[nodiscard]] int32_t ReadNextFrame();
  [[nodiscard]] int32_t Unpack(VideoFrame& videoFrame);

  const Tracer _videoTrace;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  VideoCoder _videoDecoder;
  VideoCodec _videoCodec;
  StoredVideoFrame _waitingFrame;  // empty when none is waiting
  Schedule _schedule;
};

}  // namespace kavrel
