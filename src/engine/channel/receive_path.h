// A channel's way from a received packet to its jitter buffer, and the timing learnt on the way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/channel/channel_core.h"
#include "engine/channel/delay_estimator.h"

namespace kavrel::engine {

class PacketPath;

/// Packets come on the socket thread, or on the application's with an external transport. The
/// getters are for any thread.
class ReceivePath : private ChannelPart, public UdpPacketReceiver, public RtpPayloadReceiver {
 public:
  ReceivePath(const ChannelLog& log, const ChannelState& state, AudioCodingModule& acm,
              AudioDeviceModule& audioDevice, PacketPath& packets)
      : ChannelPart(log), _state(state), _acm(acm), _audioDevice(audioDevice), _packets(packets) {}

  // From the application's transport.
  void ReceivedRTPPacket(const void* data, int length);
  void ReceivedRTCPPacket(const void* data, int length);

  [[nodiscard]] int GetDelayEstimate(int& delayMs) const;
  [[nodiscard]] int GetPlayoutTimestamp(uint32_t& timestamp) const;
  /// What was being heard when the last RTCP packet arrived.
  uint32_t RtcpPlayoutTimestamp() const { return _rtcpPlayoutTimestamp; }

  /// Payloads that came while the channel was not playing.
  uint32_t DiscardedPackets() const { return _discardedPackets; }
  void ResetDiscardedPackets() { _discardedPackets = 0; }

  /// The rate of the received stream's timestamps, given that of its audio.
  int32_t RtpClockHz(int32_t audioHz) const;

 private:
  /// The timestamp of the audio now leaving the speaker.
  [[nodiscard]] std::optional<uint32_t> GetPlayoutTimeStamp() const;
  void UpdatePacketDelay(const RTPHeader& header);

  void IncomingRTPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                         uint16_t fromPort) override;
  void IncomingRTCPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                          uint16_t fromPort) override;
  int32_t OnReceivedPayloadData(const uint8_t* payloadData, uint16_t payloadSize,
                                const RTPHeaderInfo* rtpHeader) override;

  const ChannelState& _state;
  AudioCodingModule& _acm;
  AudioDeviceModule& _audioDevice;  ///< Tells how long the speaker lags.
  PacketPath& _packets;
  std::atomic<uint32_t> _rtpPlayoutTimestamp = 0;
  std::atomic<uint32_t> _rtcpPlayoutTimestamp = 0;
  std::atomic<uint32_t> _discardedPackets = 0;
  const std::unique_ptr<CriticalSection> _delayLock = CriticalSection::Create();
  DelayEstimator _delay;
};

}  // namespace kavrel::engine
