// Noise suppression, gain control and echo control for the microphone, and noise suppression and
// gain control for what each channel receives. See orvane/engine.h for the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// How strongly noise is suppressed. Getters report one of the last four.
enum NoiseSuppressionMode : int {
  kNoiseKeepMode = 0,
  kNoiseStandard = 1,     ///< The same as moderate.
  kNoiseForMeetings = 2,  ///< The same as high.
  kNoiseLow = 3,
  kNoiseModerate = 4,
  kNoiseHigh = 5,
  kNoiseVeryHigh = 6,
};

/// How gain is controlled. Getters report one of the last three.
enum GainControlMode : int {
  kGainKeepMode = 0,
  kGainStandard = 1,         ///< Analog for the microphone, adaptive digital for received audio.
  kGainAdaptiveAnalog = 2,   ///< Moves the microphone's volume; not for received audio.
  kGainAdaptiveDigital = 3,  ///< Scales the samples to follow the talker.
  kGainFixedDigital = 4,     ///< Only compresses and limits.
};

/// Which echo control runs. Getters report one of the last two.
enum EchoControlMode : int {
  kEchoKeepMode = 0,  ///< The one last chosen; the full canceller returns to moderate suppression.
  kEchoStandard = 1,  ///< The same as the full canceller.
  kEchoForMeetings = 2,  ///< The full canceller with high suppression.
  kEchoFullCanceller = 3,
  kEchoMobileControl = 4,  ///< Cheaper and coarser; for codecs of 8 and 16 kHz only.
};

/// How loud an echo the mobile echo control expects.
enum MobileEchoRouting : int {
  kRoutingQuietest = 0,
  kRoutingQuiet = 1,
  kRoutingMedium = 2,
  kRoutingLoud = 3,
  kRoutingLoudest = 4,
};

struct AgcConfig {
  unsigned short targetLeveldBOv;           ///< The peak aimed for, in dB below full scale: 0..31.
  unsigned short digitalCompressionGaindB;  ///< The most the compressor may amplify: 0..90.
  bool limiterEnable;                       ///< Hold peaks at the target.
};

/// Hears when speech starts and stops in what a channel plays.
class OrvRxVadObserver {
 public:
  /// `vadDecision` is 1 for speech and 0 for none.
  virtual void OnRxVad(int channel, int vadDecision) = 0;

 protected:
  virtual ~OrvRxVadObserver() = default;
};

class OrvAudioProcessing : public OrvInterface {
 public:
  static OrvAudioProcessing* GetInterface(Orvane* engine);

  /// Switches the microphone's noise suppression (off at first) and sets its NoiseSuppressionMode.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_APM_ERROR.
  [[nodiscard]] virtual int SetNsStatus(bool enable, int mode = kNoiseKeepMode) = 0;
  /// Reads that setting.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int GetNsStatus(bool& enabled, int& mode) = 0;

  /// Switches the microphone's gain control (on and analog at first) and sets its GainControlMode.
  /// Every call restarts its adaptation.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_APM_ERROR.
  [[nodiscard]] virtual int SetAgcStatus(bool enable, int mode = kGainKeepMode) = 0;
  /// Reads that setting.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int GetAgcStatus(bool& enabled, int& mode) = 0;
  /// Tunes the gain control. The fields before a refused one stay in force.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int SetAgcConfig(AgcConfig config) = 0;
  /// Reads that tuning.
  [[nodiscard]] virtual int GetAgcConfig(AgcConfig& config) = 0;

  /// Chooses an EchoControlMode and switches it (off at first). Enabling one kind switches the
  /// other off and records ORV_APM_ERROR as a warning; disabling one leaves the other running.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_APM_ERROR.
  [[nodiscard]] virtual int SetEcStatus(bool enable, int mode = kEchoKeepMode) = 0;
  /// Reads the kind last chosen and whether it is on.
  [[nodiscard]] virtual int GetEcStatus(bool& enabled, int& mode) = 0;
  /// Sets the MobileEchoRouting, and whether suppressed stretches are filled with comfort noise.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int SetAECMMode(int mode, bool enableCNG = true) = 0;
  /// Reads that setting.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int GetAECMMode(int& mode, bool& enabledCNG) = 0;

  /// The next six calls are those above, with their errors, for the audio that a channel receives.
  /// Both are off on a new channel, and kGainAdaptiveAnalog is refused.
  [[nodiscard]] virtual int SetRxNsStatus(int channel, bool enable, int mode = kNoiseKeepMode) = 0;
  [[nodiscard]] virtual int GetRxNsStatus(int channel, bool& enabled, int& mode) = 0;
  [[nodiscard]] virtual int SetRxAgcStatus(int channel, bool enable, int mode = kGainKeepMode) = 0;
  [[nodiscard]] virtual int GetRxAgcStatus(int channel, bool& enabled, int& mode) = 0;
  [[nodiscard]] virtual int SetRxAgcConfig(int channel, AgcConfig config) = 0;
  [[nodiscard]] virtual int GetRxAgcConfig(int channel, AgcConfig& config) = 0;

  /// Sets the channel's observer, which hears of the next played frame and then of every change.
  /// Errors: ORV_INVALID_OPERATION (one is registered), ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int RegisterRxVadObserver(int channel, OrvRxVadObserver& observer) = 0;
  /// Removes it; without one it records ORV_INVALID_OPERATION and still returns 0.
  [[nodiscard]] virtual int DeRegisterRxVadObserver(int channel) = 0;
  /// Returns 1 if the channel last encoded active speech, 0 if not, and -1 on failure.
  [[nodiscard]] virtual int VoiceActivityIndicator(int channel) = 0;

  /// Metrics depend on a level estimator that this engine lacks: they cannot be switched, so
  /// GetMetricsStatus() reports false and the other four calls always fail.
  /// Errors: ORV_APM_ERROR; none from GetEchoMetrics() while the full canceller is on.
  [[nodiscard]] virtual int SetMetricsStatus(bool enable) = 0;
  [[nodiscard]] virtual int GetMetricsStatus(bool& enabled) = 0;
  [[nodiscard]] virtual int GetSpeechMetrics(int& levelTx, int& levelRx) = 0;
  [[nodiscard]] virtual int GetNoiseMetrics(int& levelTx, int& levelRx) = 0;
  [[nodiscard]] virtual int GetEchoMetrics(int& erl, int& erle, int& rerl, int& aNlp) = 0;

  /// Dumps every frame that enters and leaves the microphone's processing to a file. Returns 0, or
  /// without setting the last error -5 for a null name and -10 for a file error.
  [[nodiscard]] virtual int StartDebugRecording(const char* fileNameUTF8) = 0;
  /// Ends the dump. Returns 0, or -10 for a file error.
  [[nodiscard]] virtual int StopDebugRecording() = 0;

  /// Reports ORV_TYPING_NOISE_WARNING to the engine's observer when sounds keep coinciding with key
  /// presses.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int SetTypingDetectionStatus(bool enable) = 0;
  /// Reads that setting.
  [[nodiscard]] virtual int GetTypingDetectionStatus(bool& enabled) = 0;

 protected:
  ~OrvAudioProcessing() override = default;
};

}  // namespace kavrel
