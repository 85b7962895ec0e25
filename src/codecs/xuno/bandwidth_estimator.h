// How the two ends steer each other. Each measures its incoming link and sends a coarse index of
// the result in every packet; the other averages the indexes into the rate at which it sends.
#pragma once

#include <span>

#include "codecs/xuno/bottleneck_tracker.h"
#include "codecs/xuno/errors.h"

namespace kavrel::xuno {

enum class SampleRate { k16kHz = 16, k32kHz = 32 };

struct SampleRates {
  SampleRate encoder = SampleRate::k16kHz;
  SampleRate decoder = SampleRate::k16kHz;
};

class XunoBandwidthEstimator {
 public:
  struct Report {
    int bandwidthIndex = 0;  ///< At 16 kHz it includes the flag, as an offset of 12.
    bool highJitter = false;
  };

  explicit XunoBandwidthEstimator(SampleRates rates = {});

  // The incoming link.

  /// Also takes in the index that the packet carries. Timestamps are at the decoder's rate.
  [[nodiscard]] XunoError OnPacket(std::span<const uint8_t> packet, uint16_t sequenceNumber,
                                   uint32_t sendTimestamp, uint32_t arrivalTimestamp,
                                   SampleRates rates);

  /// Each report makes up for the rounding of those before it, so it must be sent.
  Report NextReport(SampleRate decoderRate);

  // The outgoing link.

  [[nodiscard]] XunoError OnBandwidthIndex(int index, SampleRate encoderRate);
  void OnJitterFlag(bool highJitter);
  void SetSendRate(int rateBps) { _sendRateBps = static_cast<float>(rateBps); }
  int SendRateBps() const;
  int SendMaxDelayMs() const;

 private:
  bool NextJitterFlag();

  BottleneckTracker _incoming;
  uint32_t _lastSendTimestamp = 0;
  uint32_t _lastArrivalTimestamp = 0;
  float _signalledDelayMs = 10;

  float _sendRateBps;
  float _sendMaxDelayMs = 10;
};

}  // namespace kavrel::xuno
