// The modes and statistics of a channel's jitter buffer, reached through its coding module.
#pragma once

#include <cstdint>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

class JitterBufferSettings : private ChannelPart {
 public:
  JitterBufferSettings(const ChannelLog& log, AudioCodingModule& acm)
      : ChannelPart(log), _acm(acm) {}

  [[nodiscard]] int SetTesvaPlayoutMode(int mode);
  [[nodiscard]] int GetTesvaPlayoutMode(int& mode) const;
  [[nodiscard]] int SetTesvaBGNMode(int mode);
  [[nodiscard]] int GetTesvaBGNMode(int& mode) const;
  [[nodiscard]] int SetMinimumPlayoutDelay(int delayMs);

  // These fail without a code.
  [[nodiscard]] int GetNetworkStatistics(NetworkStatistics& stats) const;
  [[nodiscard]] int GetJitterStatistics(JitterStatistics& stats) const;
  [[nodiscard]] int GetPreferredBufferSize(uint16_t& bufferSizeMs) const;
  [[nodiscard]] int ResetJitterStatistics();

 private:
  AudioCodingModule& _acm;  ///< The jitter buffer lives inside it.
};

}  // namespace kavrel::engine
