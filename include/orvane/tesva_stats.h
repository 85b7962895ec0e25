// Statistics of Tesva, a channel's jitter buffer. See orvane/engine.h for the common rules. When
// the jitter buffer itself refuses, these calls fail without a code.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"
#include "orvane/jitter_statistics.h"

namespace kavrel {

class OrvTesvaStats : public OrvInterface {
 public:
  static OrvTesvaStats* GetInterface(Orvane* engine);

  /// Reads the buffer's size and its recent rates of loss, concealment and time stretching.
  [[nodiscard]] virtual int GetNetworkStatistics(int channel, NetworkStatistics& stats) = 0;
  /// Reads the figures gathered since the channel was made or they were reset.
  [[nodiscard]] virtual int GetJitterStatistics(int channel, JitterStatistics& stats) = 0;
  /// Reads the size, in ms, that the buffer aims for.
  [[nodiscard]] virtual int GetPreferredBufferSize(int channel,
                                                   unsigned short& preferredBufferSize) = 0;
  /// Restarts the figures of GetJitterStatistics().
  [[nodiscard]] virtual int ResetJitterStatistics(int channel) = 0;

 protected:
  ~OrvTesvaStats() override = default;
};

}  // namespace kavrel
