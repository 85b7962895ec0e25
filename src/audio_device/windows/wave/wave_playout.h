// Wave playout: writes a block whenever the audio queued in the device falls to the threshold.
#pragma once

#include "audio_device/windows/wave/playout_threshold.h"
#include "audio_device/windows/wave/wave_stream.h"

namespace kavrel {

class WavePlayout final : public WaveStream {
 public:
  WavePlayout(DeviceContext& context, WaveEndpoint& endpoint, WaveSession& session);

  /// One pass of the audio thread.
  void Serve(uint32_t nowMs);

  /// The output device's own volume. Without an open device, that of the default one.
  [[nodiscard]] int32_t WriteVolume(uint16_t left, uint16_t right);
  [[nodiscard]] int32_t ReadVolume(uint16_t& left, uint16_t& right);

  /// The rest is called under the device lock.
  PlayoutThreshold& Threshold() { return _threshold; }
  const PlayoutThreshold& Threshold() const { return _threshold; }
  /// The audio queued in the device; 0 unless playing.
  int32_t PlayoutBufferDelayMs();
  /// The position that the last estimate used; 0 unless playing.
  uint32_t PlayedFrames() const { return _state.running ? _position.Played() : 0; }
  /// False once the driver's position has proved unreliable.
  bool TrustsPosition() const { return _useHeader == 0; }

 private:
  [[nodiscard]] bool SetUp() override;
  void Prime(uint32_t nowMs) override;
  void Halt(bool wasRunning) override;

  [[nodiscard]] int32_t PlayProc();
  [[nodiscard]] int32_t PlayBlock();
  /// Repeated failures raise the playout error.
  void WriteBlock(std::span<const int16_t> samples);
  int32_t ChooseEstimate(int32_t positionMs);
  void DistrustPosition();
  bool SupportsVolume() const;

  PlayoutThreshold _threshold;
  PlayoutPosition _position;
  PlayoutClockMonitor _clockMonitor;
  size_t _nextBuffer = 0;
  /// How often the position was found lagging. Above 0, the queued headers are counted instead.
  int _useHeader = 0;
  int _writeErrors = 0;
  uint32_t _estimateWarnings = 0;
};

}  // namespace kavrel
