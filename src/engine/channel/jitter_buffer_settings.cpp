/*
 * Passes jitter buffer settings and queries to the coding module, turning the API's mode numbers
 * into the module's values and back by their position in two tables. The setters refuse an
 * argument out of range before the module is called, and record a refusal by the module under a
 * different error code. The statistics queries return the module's result as it is and record no
 * error themselves.
 */
#include "engine/channel/jitter_buffer_settings.h"

#include <algorithm>
#include <array>

namespace kavrel::engine {
namespace {

constexpr int kMaxMinimumDelayMs = 1000;

// By the API's mode number.
constexpr std::array kPlayoutModes = {kPlayoutNormal, kPlayoutStreaming, kPlayoutRepeat};
// The order is what callers rely on: 1 selects kBgnFade, and moving an entry would change the
// meaning of their numbers.
constexpr std::array kNoiseModes = {kBgnOn, kBgnFade, kBgnOff};

bool IsIndexOf(const auto& modes, int mode) { return mode >= 0 && mode < std::ssize(modes); }

// A mode that is not in the table gives the table's size, here 3, which IsIndexOf() then rejects.
int IndexOf(const auto& modes, auto mode) {
  return static_cast<int>(std::ranges::find(modes, mode) - modes.begin());
}

}  // namespace

int JitterBufferSettings::SetTesvaPlayoutMode(int mode) {
  TraceEntry("SetTesvaPlayoutMode");
  if (!IsIndexOf(kPlayoutModes, mode)) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "SetTesvaPlayoutMode() invalid mode");
  }
  if (_acm.SetPlayoutMode(kPlayoutModes[mode]) == 0) return 0;
  return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                          "SetTesvaPlayoutMode() failed to set playout mode");
}

int JitterBufferSettings::GetTesvaPlayoutMode(int& mode) const {
  const int current = IndexOf(kPlayoutModes, _acm.PlayoutMode());
  if (!IsIndexOf(kPlayoutModes, current)) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "GetTesvaPlayoutMode() invalid mode");
  }
  // Written only once the module's mode has been found in the table, so a failure leaves the
  // caller's value alone.
  mode = current;
  _trace.StateInfo("Channel::GetTesvaPlayoutMode() => mode=%d", mode);
  return 0;
}

int JitterBufferSettings::SetTesvaBGNMode(int mode) {
  TraceEntry("SetTesvaBGNMode");
  if (!IsIndexOf(kNoiseModes, mode)) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "SetTesvaBGNMode() invalid mode");
  }
  if (_acm.SetBackgroundNoiseMode(kNoiseModes[mode]) == 0) return 0;
  return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                          "SetBackgroundNoiseMode() failed to set noise mode");
}

int JitterBufferSettings::GetTesvaBGNMode(int& mode) const {
  ACMBackgroundNoiseMode noiseMode = kBgnOn;
  // A failed query becomes -1, which is no index, so it ends in the same error as a mode the table
  // lacks.
  const int current =
      _acm.BackgroundNoiseMode(noiseMode) == 0 ? IndexOf(kNoiseModes, noiseMode) : -1;
  if (!IsIndexOf(kNoiseModes, current)) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "GetTesvaBGNMode() invalid mode");
  }
  mode = current;
  _trace.StateInfo("Channel::GetTesvaBGNMode() => mode=%d", mode);
  return 0;
}

int JitterBufferSettings::SetMinimumPlayoutDelay(int delayMs) {
  TraceEntry("SetMinimumPlayoutDelay");
  // Both ends are allowed: 0 and 1000 pass, -1 and 1001 do not.
  if (delayMs < 0 || delayMs > kMaxMinimumDelayMs) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "SetMinimumPlayoutDelay() invalid min delay");
  }
  if (_acm.SetMinimumPlayoutDelay(delayMs) == 0) return 0;
  return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                          "SetMinimumPlayoutDelay() failed to set min playout delay");
}

int JitterBufferSettings::GetNetworkStatistics(NetworkStatistics& stats) const {
  TraceEntry("GetNetworkStatistics");
  return _acm.NetworkStatistics(stats);
}

int JitterBufferSettings::GetJitterStatistics(JitterStatistics& stats) const {
  TraceEntry("GetJitterStatistics");
  return _acm.JitterStatistics(stats);
}

int JitterBufferSettings::GetPreferredBufferSize(uint16_t& bufferSizeMs) const {
  TraceEntry("GetPreferredBufferSize");
  return _acm.PreferedBufferSize(bufferSizeMs);
}

int JitterBufferSettings::ResetJitterStatistics() {
  TraceEntry("ResetJitterStatistics");
  return _acm.ResetJitterStatistics();
}

}  // namespace kavrel::engine
