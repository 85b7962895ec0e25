// Long-term statistics of a call, and a text report of them. See orvane/engine.h for the common
// rules.
//
// The level and echo figures depend on a level estimator that this engine lacks, so they always
// read kMetricUnavailable.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

inline constexpr int kMetricUnavailable = -100;

struct StatValue {
  int min;
  int max;
  int average;
};

/// In dBm0; "rx" is the received signal and "tx" the transmitted one.
struct LevelStatistics {
  StatValue speech_rx;
  StatValue speech_tx;
  StatValue noise_rx;
  StatValue noise_tx;
};

/// In dB.
struct EchoStatistics {
  StatValue erl;    ///< Echo return loss: from speaker to microphone.
  StatValue erle;   ///< What the canceller adds to that.
  StatValue rerl;   ///< Residual echo return loss: the two together.
  StatValue a_nlp;  ///< What the canceller removes before its non-linear stage.
};

class OrvCallReport : public OrvInterface {
 public:
  static OrvCallReport* GetInterface(Orvane* engine);

  /// Restarts the statistics of a channel or of kAllChannels. As it begins with the level
  /// estimator, it always fails.
  /// Errors: ORV_APM_ERROR.
  [[nodiscard]] virtual int ResetCallReportStatistics(int channel) = 0;
  /// Reads the speech and noise levels.
  [[nodiscard]] virtual int GetSpeechAndNoiseSummary(LevelStatistics& stats) = 0;
  /// Reads the echo canceller's figures.
  [[nodiscard]] virtual int GetEchoMetricSummary(EchoStatistics& stats) = 0;
  /// Reads the round-trip times that RTCP has measured; all -1 while there are none.
  [[nodiscard]] virtual int GetRoundTripTimeSummary(int channel, StatValue& delaysMs) = 0;
  /// Counts the dead-or-alive reports (orvane/network.h). Fails without a code while they are off.
  [[nodiscard]] virtual int GetDeadOrAliveSummary(int channel, int& numOfDeadDetections,
                                                  int& numOfAliveDetections) = 0;
  /// Writes all of the above as text. Channels are labelled 0, 1, ... by position, not by number.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_FILE_ERROR.
  [[nodiscard]] virtual int WriteReportToFile(const char* fileNameUTF8) = 0;

 protected:
  ~OrvCallReport() override = default;
};

}  // namespace kavrel
