// A device that needs no sound hardware, so that a whole call can run without a sound card. It
// records a fixed 2 kHz wave at 16 kHz mono, and asks for playout audio only to discard it.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_device/audio_device_platform.h"
#include "audio_device/paced_thread.h"

namespace kavrel {

/// Each direction has a thread that moves one block every 10 ms from Init to Terminate.
class AudioDeviceDummy final : public AudioDevicePlatform {
 public:
  explicit AudioDeviceDummy(int32_t id);
  ~AudioDeviceDummy() override;

 private:
  struct Half;

  AudioEndpoint& Endpoint(Direction direction) override;
  AudioStream& Stream(Direction direction) override;
  uint32_t FixedSampleRate() const override;
  [[nodiscard]] bool Open() override;
  [[nodiscard]] bool Close() override;

  void RecordingStep();
  void PlayoutStep();

  const std::unique_ptr<Half> _playout;
  const std::unique_ptr<Half> _recording;
  PacedThread _recordingThread;
  PacedThread _playoutThread;
};

}  // namespace kavrel
