// Wave recording: delivers each buffer that the driver has filled, lends it back a few blocks
// later, and watches that the audio keeps coming.
#pragma once

#include "audio_device/windows/microphone_level_threads.h"
#include "audio_device/windows/wave/wave_playout.h"
#include "audio_device/windows/wave/wave_stream.h"

namespace kavrel {

class WaveRecording final : public WaveStream {
 public:
  WaveRecording(DeviceContext& context, WaveEndpoint& endpoint, WaveSession& session,
                WavePlayout& playout, MicrophoneLevelThreads& levelThreads);

  /// One pass of the audio thread.
  void Serve(uint32_t nowMs);

 private:
  [[nodiscard]] bool SetUp() override;
  void Prime(uint32_t nowMs) override;
  void Halt(bool wasRunning) override;

  /// Returns the bytes taken from the next buffer, 0 if that is not ready, or -1.
  [[nodiscard]] int32_t RecProc();
  void UpdateDelays();
  int32_t RecordingBufferDelayMs();
  [[nodiscard]] bool Deliver();
  [[nodiscard]] bool PutBackOldBuffer();
  [[nodiscard]] MMRESULT Lend(WaveBuffer& buffer) const;
  void CheckRecordingFlow(uint32_t nowMs);
  uint32_t FrameBytes() const { return _channels * uint32_t{sizeof(int16_t)}; }

  WavePlayout& _playout;
  MicrophoneLevelThreads& _levelThreads;
  RecordingPosition _position;
  size_t _nextBuffer = 0;
  /// Some drivers show a buffer as full before they let go of it, so buffers go back this many
  /// blocks after they were read.
  size_t _recPutBackDelay = 0;
  /// Buffers read but not yet put back.
  size_t _heldBuffers = 0;
  /// The passes for which the next buffer has been partly filled.
  int _partialPasses = 0;
  /// The audio that has arrived since the last flow check.
  uint32_t _recordedBytes = 0;
  uint32_t _prevRecByteCheckTime = 0;
};

}  // namespace kavrel
