// The audio processing module and its seven components. The module cleans the near-end (capture)
// signal in 10 ms frames, and learns from the far-end (render) signal what will come back as echo.
//
// Threads: the capture thread calls the set_stream_* operations and ProcessStream, the playout
// thread AnalyzeReverseStream; any thread may configure. One lock serialises them all. Getters of
// plain values take no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvane/module.h"

namespace kavrel {

class AudioFrame;
class EchoCancellation;
class GainControl;
class HighPassFilter;
class LevelEstimator;
class MobileEchoControl;
class NoiseSuppression;
class VoiceDetection;

/// Starts at 16000 Hz, mono, with every component disabled. It has no periodic work:
/// TimeUntilNextProcess and Process return -1. Version reports failure with the codes below.
class AudioProcessing : public Module {
 public:
  /// What the operations of the module and of its components return.
  enum Error : int {
    kNoError = 0,
    kUnspecifiedError = -1,
    kCreationFailedError = -2,
    kUnsupportedComponentError = -3,
    kUnsupportedFunctionError = -4,
    kNullPointerError = -5,
    kBadParameterError = -6,
    kBadSampleRateError = -7,
    kBadDataLengthError = -8,
    kBadNumberChannelsError = -9,
    kFileError = -10,
    kStreamParameterNotSetError = -11,
    kNotEnabledError = -12,
    kBadStreamParameterWarning = -13,  ///< The value was clamped; processing goes on.
  };

  /// A measured quantity in dB; -100 stands for "no value yet".
  struct Statistic {
    int instant = 0;
    int average = 0;
    int maximum = 0;
    int minimum = 0;
  };

  /// An initialised module, or null.
  [[nodiscard]] static AudioProcessing* Create(int32_t id);
  static void Destroy(AudioProcessing* module);

  /// Forgets all that was learnt from the streams; the settings stay.
  [[nodiscard]] virtual int Initialize() = 0;

  /// The stream format. Every accepted call re-initialises, even one that changes nothing.
  /// The rate is 8000, 16000 or 32000. Channel counts are 1 or 2, and output <= input.
  [[nodiscard]] virtual int set_sample_rate_hz(int rate) = 0;
  virtual int sample_rate_hz() const = 0;
  [[nodiscard]] virtual int set_num_channels(int inputChannels, int outputChannels) = 0;
  virtual int num_input_channels() const = 0;
  virtual int num_output_channels() const = 0;
  [[nodiscard]] virtual int set_num_reverse_channels(int channels) = 0;
  virtual int num_reverse_channels() const = 0;

  /// Cleans 10 ms of capture audio in place; the frame comes back with the output channel count.
  /// The stream values that the enabled components need (delay, drift, analog level) must be set
  /// anew before each call, else the result is kStreamParameterNotSetError.
  [[nodiscard]] virtual int ProcessStream(AudioFrame* frame) = 0;

  /// Takes note of 10 ms of render audio. The frame is not modified.
  [[nodiscard]] virtual int AnalyzeReverseStream(AudioFrame* frame) = 0;

  /// The time from handing over a render frame to its echo reaching ProcessStream. A negative delay
  /// is refused and one above 500 is clamped with a warning; either way the delay counts as set.
  [[nodiscard]] virtual int set_stream_delay_ms(int delay) = 0;
  virtual int stream_delay_ms() const = 0;

  /// Records both streams to a file (a UTF-8 name) in the format of debug/debug.proto.
  [[nodiscard]] virtual int StartDebugRecording(const char* filename) = 0;
  [[nodiscard]] virtual int StopDebugRecording() = 0;

  /// The components are owned by the module and never null.
  virtual EchoCancellation* echo_cancellation() const = 0;
  virtual MobileEchoControl* mobile_echo_control() const = 0;
  virtual GainControl* gain_control() const = 0;
  virtual HighPassFilter* high_pass_filter() const = 0;
  virtual LevelEstimator* level_estimator() const = 0;
  virtual NoiseSuppression* noise_suppression() const = 0;
  virtual VoiceDetection* voice_detection() const = 0;
};

/// Subtracts the echo with an adaptive filter and suppresses what remains. Needs the stream delay.
class EchoCancellation {
 public:
  /// More suppression costs more of the near-end speech during double talk.
  enum SuppressionLevel : int { kLowSuppression, kModerateSuppression, kHighSuppression };

  struct Metrics {
    AudioProcessing::Statistic residual_echo_return_loss;     ///< The sum of the next two.
    AudioProcessing::Statistic echo_return_loss;              ///< Far end over echo.
    AudioProcessing::Statistic echo_return_loss_enhancement;  ///< Echo over output.
    AudioProcessing::Statistic a_nlp;                         ///< Echo over the filter's output.
  };

  /// Enabling fails with kBadParameterError while mobile echo control is enabled.
  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;

  /// For capture and render devices with separate clocks. Needs the drift for every frame.
  [[nodiscard]] virtual int enable_drift_compensation(bool enable) = 0;
  virtual bool is_drift_compensation_enabled() const = 0;

  /// The rate in which the drift is counted: 8000..96000, 48000 by default. Re-initialises.
  [[nodiscard]] virtual int set_device_sample_rate_hz(int rate) = 0;
  virtual int device_sample_rate_hz() const = 0;

  /// Device samples played minus device samples captured since the previous frame.
  [[nodiscard]] virtual int set_stream_drift_samples(int drift) = 0;
  virtual int stream_drift_samples() const = 0;

  [[nodiscard]] virtual int set_suppression_level(SuppressionLevel level) = 0;
  virtual SuppressionLevel suppression_level() const = 0;

  /// Whether the last capture frame held echo.
  virtual bool stream_has_echo() const = 0;

  /// While metrics are on, every change of a setting restarts them.
  [[nodiscard]] virtual int enable_metrics(bool enable) = 0;
  virtual bool are_metrics_enabled() const = 0;
  /// kNotEnabledError unless both the component and its metrics are on.
  [[nodiscard]] virtual int GetMetrics(Metrics* metrics) = 0;

 protected:
  virtual ~EchoCancellation() = default;
};

/// A cheaper, fixed-point echo suppressor for 8000 and 16000 Hz. Needs the stream delay.
class MobileEchoControl {
 public:
  /// How loud the loudspeaker is at the microphone. The default is kLoudRouting.
  enum RoutingMode : int {
    kQuietestRouting,
    kQuietRouting,
    kMediumRouting,
    kLoudRouting,
    kLoudestRouting,
  };

  static constexpr size_t kEchoPathSizeBytes = 130;

  /// Enabling fails with kBadParameterError while echo cancellation is enabled, and with
  /// kBadSampleRateError at 32000 Hz.
  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;

  [[nodiscard]] virtual int set_routing_mode(RoutingMode mode) = 0;
  virtual RoutingMode routing_mode() const = 0;

  /// Fills the gaps that suppression leaves in the background noise. On by default.
  [[nodiscard]] virtual int enable_comfort_noise(bool enable) = 0;
  virtual bool is_comfort_noise_enabled() const = 0;

  /// The learnt echo path, kEchoPathSizeBytes long, with which a later call can start converged.
  /// Setting it re-initialises, and every later initialisation loads it again.
  [[nodiscard]] virtual int SetEchoPath(const void* echoPath, size_t sizeBytes) = 0;
  [[nodiscard]] virtual int GetEchoPath(void* echoPath, size_t sizeBytes) const = 0;

 protected:
  virtual ~MobileEchoControl() = default;
};

/// Brings speech to a steady level.
class GainControl {
 public:
  enum Mode : int {
    kAdaptiveAnalog,   ///< Steers the device's microphone level, then compresses. The default.
    kAdaptiveDigital,  ///< The same with a virtual microphone level applied to the samples.
    kFixedDigital,     ///< Compresses only.
  };

  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;

  /// In kAdaptiveAnalog mode: set the device's level before each capture frame, and give the device
  /// the level read back after it. A level outside the limits is refused but counts as set.
  [[nodiscard]] virtual int set_stream_analog_level(int level) = 0;
  virtual int stream_analog_level() const = 0;

  /// Re-initialises, even when the mode is the current one.
  [[nodiscard]] virtual int set_mode(Mode mode) = 0;
  virtual Mode mode() const = 0;

  /// The peak level aimed at, in dB below full scale: 0..31, 3 by default.
  [[nodiscard]] virtual int set_target_level_dbfs(int level) = 0;
  virtual int target_level_dbfs() const = 0;

  /// The compressor's gain for quiet signals: 0..90, 9 by default.
  [[nodiscard]] virtual int set_compression_gain_db(int gain) = 0;
  virtual int compression_gain_db() const = 0;

  /// Holds loud signals at the target level. On by default.
  [[nodiscard]] virtual int enable_limiter(bool enable) = 0;
  virtual bool is_limiter_enabled() const = 0;

  /// The range of the device's level, within 0..65535; 0..255 by default. Re-initialises.
  [[nodiscard]] virtual int set_analog_level_limits(int minimum, int maximum) = 0;
  virtual int analog_level_minimum() const = 0;
  virtual int analog_level_maximum() const = 0;

  /// Whether the last capture frame clipped although the level cannot go any lower.
  virtual bool stream_is_saturated() const = 0;

 protected:
  virtual ~GainControl() = default;
};

/// Removes DC offset and rumble.
class HighPassFilter {
 public:
  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;

 protected:
  virtual ~HighPassFilter() = default;
};

/// Not supported: it is never enabled, and its operations return kUnsupportedComponentError.
class LevelEstimator {
 public:
  struct Metrics {
    AudioProcessing::Statistic signal;
    AudioProcessing::Statistic speech;
    AudioProcessing::Statistic noise;
  };

  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;
  [[nodiscard]] virtual int GetMetrics(Metrics* metrics, Metrics* reverseMetrics) = 0;

 protected:
  virtual ~LevelEstimator() = default;
};

/// Lowers steady background noise.
class NoiseSuppression {
 public:
  /// At most 6, 12, 18 and 21 dB. The default is kModerate.
  enum Level : int { kLow, kModerate, kHigh, kVeryHigh };

  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;

  [[nodiscard]] virtual int set_level(Level level) = 0;
  virtual Level level() const = 0;

 protected:
  virtual ~NoiseSuppression() = default;
};

/// Tells speech from silence in the capture stream.
class VoiceDetection {
 public:
  /// How readily a frame is taken for speech. The default is kLowLikelihood.
  enum Likelihood : int {
    kVeryLowLikelihood,
    kLowLikelihood,
    kModerateLikelihood,
    kHighLikelihood,
  };

  [[nodiscard]] virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;

  /// The latest decision.
  virtual bool stream_has_voice() const = 0;
  /// The caller's own decision for the coming frame, which the detector then skips.
  [[nodiscard]] virtual int set_stream_has_voice(bool hasVoice) = 0;

  [[nodiscard]] virtual int set_likelihood(Likelihood likelihood) = 0;
  virtual Likelihood likelihood() const = 0;

  /// How much audio one decision covers: 10 (the default), 20 or 30. Re-initialises.
  [[nodiscard]] virtual int set_frame_size_ms(int size) = 0;
  virtual int frame_size_ms() const = 0;

 protected:
  virtual ~VoiceDetection() = default;
};

}  // namespace kavrel
