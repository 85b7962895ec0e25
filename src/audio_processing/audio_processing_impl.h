// The audio processing module: owns the components and runs each frame through them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_processing/audio_buffer.h"
#include "audio_processing/audio_processing.h"
#include "audio_processing/debug/debug_recorder.h"
#include "audio_processing/utility/library.h"
#include "platform/critical_section.h"

namespace kavrel {

// Declarations are enough for the unique_ptr members, and they keep the component headers out of
// this one. Code that needs the complete types belongs in the source file.
class EchoCancellationImpl;
class GainControlImpl;
class HighPassFilterImpl;
class LevelEstimatorImpl;
class MobileEchoControlImpl;
class NoiseSuppressionImpl;
class ProcessingComponent;
class VoiceDetectionImpl;

/// The capture thread, the playout thread and whoever configures all enter here and in the
/// components. One lock guards everything; what the getters read without it is atomic.
class AudioProcessingImpl final : public AudioProcessing {
 public:
  explicit AudioProcessingImpl(int32_t id);
  ~AudioProcessingImpl() override;

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  // This and Process return a constant and touch no state; the audio work is done in the two
  // stream calls.
  int32_t TimeUntilNextProcess() override { return -1; }
  [[nodiscard]] int32_t Process() override { return -1; }

  [[nodiscard]] int Initialize() override;
  [[nodiscard]] int set_sample_rate_hz(int rate) override;
  int sample_rate_hz() const override { return _sampleRateHz; }
  [[nodiscard]] int set_num_channels(int inputChannels, int outputChannels) override;
  int num_input_channels() const override { return _inputChannels; }
  int num_output_channels() const override { return _outputChannels; }
  [[nodiscard]] int set_num_reverse_channels(int channels) override;
  int num_reverse_channels() const override { return _reverseChannels; }

  [[nodiscard]] int ProcessStream(AudioFrame* frame) override;
  [[nodiscard]] int AnalyzeReverseStream(AudioFrame* frame) override;
  [[nodiscard]] int set_stream_delay_ms(int delay) override;
  int stream_delay_ms() const override { return _streamDelayMs; }

  [[nodiscard]] int StartDebugRecording(const char* filename) override;
  [[nodiscard]] int StopDebugRecording() override;

  EchoCancellation* echo_cancellation() const override;
  MobileEchoControl* mobile_echo_control() const override;
  GainControl* gain_control() const override;
  HighPassFilter* high_pass_filter() const override;
  LevelEstimator* level_estimator() const override;
  NoiseSuppression* noise_suppression() const override;
  VoiceDetection* voice_detection() const override;

  /// For the components.
  CriticalSection& crit() const { return *_lock; }
  // Worked out on each call, so it follows a change of the sample rate without being stored.
  int split_sample_rate_hz() const { return apm::BandRateHz(_sampleRateHz); }
  // True from set_stream_delay_ms until a capture frame has passed all components, or until the
  // next initialization.
  bool was_stream_delay_set() const { return _streamDelaySet; }

 private:
  std::array<ProcessingComponent*, 7> Components() const;
  // A frame lasts 10 ms, a hundredth of a second: 16000 Hz gives 160 samples.
  int SamplesPerChannel() const { return _sampleRateHz / 100; }
  // The caller must hold the lock. The setters call it after storing the new format, which it
  // reads from the members.
  [[nodiscard]] int InitializeLocked();
  [[nodiscard]] int CheckFrame(const AudioFrame* frame, int channels) const;
  // Works on _capture, which must already be split into bands. The first error ends the chain, and
  // the later components don't see the frame.
  [[nodiscard]] int RunCaptureComponents();
  [[nodiscard]] int RunRenderComponents();

  // Declared first, so it is built before the components and destroyed after them. Being behind a
  // pointer, it can be handed out unlocked-for-writing by the const crit().
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  [[maybe_unused]] int32_t _id;  // The module writes no trace lines.

  // Must stay above the buffers, whose initializers compute their size from it.
  std::atomic<int> _sampleRateHz = apm::kWidebandRateHz;
  std::atomic<int> _inputChannels = 1;
  std::atomic<int> _outputChannels = 1;
  std::atomic<int> _reverseChannels = 1;
  // Keeps its value between frames; whether it counts for the current frame is told by
  // _streamDelaySet alone.
  std::atomic<int> _streamDelayMs = 0;
  std::atomic<bool> _streamDelaySet = false;

  // Render and capture have separate buffers, because each direction has its own channel count and
  // its own frame in progress.
  AudioBuffer _render{SamplesPerChannel()};
  AudioBuffer _capture{SamplesPerChannel()};
  DebugRecorder _recorder;

  // The pointers are const, so a component lives as long as the module and the addresses returned
  // by the accessors stay valid until then. Declared last, the components are destroyed first,
  // while the members they reach through the module still exist.
  const std::unique_ptr<EchoCancellationImpl> _echoCancellation;
  const std::unique_ptr<MobileEchoControlImpl> _mobileEchoControl;
  const std::unique_ptr<GainControlImpl> _gainControl;
  const std::unique_ptr<HighPassFilterImpl> _highPassFilter;
  const std::unique_ptr<LevelEstimatorImpl> _levelEstimator;
  const std::unique_ptr<NoiseSuppressionImpl> _noiseSuppression;
  const std::unique_ptr<VoiceDetectionImpl> _voiceDetection;
};

}  // namespace kavrel
