// The modes and statistics of a channel's jitter buffer, reached through its coding module.
#pragma once

#include <cstdint>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

class JitterBufferSettings : private ChannelPart {
 public:
  JitterBufferSettings(const ChannelLog& log, AudioCodingModule& acm)
      : ChannelPart(log), _acm(acm) {}

  int SetTesvaPlayoutMode(int mode);
  int GetTesvaPlayoutMode(int& mode) const;
  int SetTesvaBGNMode(int mode);
  int GetTesvaBGNMode(int& mode) const;
  int SetMinimumPlayoutDelay(int delayMs);

  // These fail without a code.
  int GetNetworkStatistics(NetworkStatistics& stats) const;
  int GetJitterStatistics(JitterStatistics& stats) const;
  int GetPreferredBufferSize(uint16_t& bufferSizeMs) const;
  int ResetJitterStatistics();

 private:
  AudioCodingModule& _acm;  ///< The jitter buffer lives inside it.
};

}  // namespace kavrel::engine
