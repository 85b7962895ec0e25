// The API's noise-suppression and gain-control settings, applied to an audio processing module.
#pragma once

#include "audio_processing/audio_processing.h"
#include "engine/statistics.h"
#include "orvane/audio_processing.h"

namespace kavrel::engine {

/// A short-lived view, shared by the microphone's module and each channel's own.
class ProcessingControls {
 public:
  enum class Side { kCapture, kReceive };

  ProcessingControls(Side side, AudioProcessing& module, const Tracer& trace,
                     Statistics& statistics);

  [[nodiscard]] int SetNsStatus(bool enable, int mode);
  [[nodiscard]] int GetNsStatus(bool& enabled, int& mode) const;
  [[nodiscard]] int SetAgcStatus(bool enable, int mode);
  [[nodiscard]] int GetAgcStatus(bool& enabled, int& mode) const;
  [[nodiscard]] int SetAgcConfig(const AgcConfig& config);
  [[nodiscard]] int GetAgcConfig(AgcConfig& config) const;

 private:
  bool Capturing() const { return _side == Side::kCapture; }

  const Side _side;
  const char* const _rx;  ///< What the receive side's calls have in their names.
  NoiseSuppression& _noise;
  GainControl& _gain;
  const Tracer& _trace;
  Statistics& _statistics;
};

}  // namespace kavrel::engine
